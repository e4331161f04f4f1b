#include <QResource>

#include <cstdlib>

extern const unsigned char launcherResourceData[];

namespace {

void unregisterResources()
{
    QResource::unregisterResource(launcherResourceData);
}

// The font and the picture must be there before main builds the window.
void registerResources()
{
    QResource::registerResource(launcherResourceData);
    std::atexit(unregisterResources);
}

struct ResourceRegistration {
    ResourceRegistration() { registerResources(); }
} resourceRegistration;

} // namespace
