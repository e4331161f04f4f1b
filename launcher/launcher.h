#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QString>

#include <windows.h>

class QMouseEvent;

class Launcher : public QMainWindow
{
    Q_OBJECT

public:
    explicit Launcher(QWidget *parent = nullptr);

    QSize sizeHint() const override;

public slots:
    // The order of these five is part of the class's meta-object layout: keep it.
    void startClicked();
    void startEmberfallClicked();
    void startDX9Clicked();
    void startDX9ConfClicked();
    void closeClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // Returns whether the program could be started; a failure has been shown to the user.
    bool startProgram(const QString &suffix, const QString &folderSuffix);

    QPoint dragOffset;
};

BOOL CALLBACK enumTopLevelWindow(HWND hwnd, LPARAM lParam);
BOOL minimizeBeaconWindow(HWND hwnd);
