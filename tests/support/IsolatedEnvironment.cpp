/*
 * Points two environment variables at the object's temporary directories and unsets both on
 * destruction, so two such objects must not overlap.
 */
#include "IsolatedEnvironment.h"

namespace testsupport {

IsolatedEnvironment::IsolatedEnvironment()
{
    qputenv("ZORVALT_PORTS_DIR", ports_.path().toLocal8Bit());
    qputenv("ZORVALT_SETTINGS_DIR", settings_.path().toLocal8Bit());
}

IsolatedEnvironment::~IsolatedEnvironment()
{
    qunsetenv("ZORVALT_PORTS_DIR");
    qunsetenv("ZORVALT_SETTINGS_DIR");
}

}  // namespace testsupport
