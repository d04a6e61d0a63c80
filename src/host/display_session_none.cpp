#include "host/display_session.h"

namespace brelvana
{

void openDisplaySession() {}
void closeDisplaySession() {}

} // namespace brelvana
