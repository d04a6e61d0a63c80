#include "host/display_session.h"

namespace brelvana
{

bool openDisplaySession() { return true; }
void closeDisplaySession() {}

} // namespace brelvana
