/*
 * Stands in where no display needs preparing: opening always succeeds, and a loss handler is
 * dropped uncalled.
 */
#include "host/display_session.h"

namespace brelvana
{

bool openDisplaySession() { return true; }
void closeDisplaySession() {}
void setDisplayLossHandler (void (*)()) {}
void keepDisplayLossHandler() {}

} // namespace brelvana
