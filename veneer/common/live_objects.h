#pragma once
// The live objects of one class, linked through the members previousLive and nextLive that
// the class declares. It lets a method recognise a pointer a game passes as one of ours
// without reading through it. Used under apiLock.
template <typename T>
class LiveObjects {
public:
    void add(T *object)
    {
        object->previousLive = nullptr;
        object->nextLive = head;
        if (head)
            head->previousLive = object;
        head = object;
    }

    void remove(T *object)
    {
        if (object->previousLive)
            object->previousLive->nextLive = object->nextLive;
        else if (head == object)
            head = object->nextLive;
        if (object->nextLive)
            object->nextLive->previousLive = object->previousLive;
        object->previousLive = object->nextLive = nullptr;
    }

    // The first live object for which matches(object) is true, or nullptr.
    template <typename Match>
    T *find(Match matches) const
    {
        for (T *live = head; live; live = live->nextLive)
            if (matches(live))
                return live;
        return nullptr;
    }

private:
    T *head = nullptr;
};
