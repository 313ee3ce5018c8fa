#pragma once

#include <QString>

namespace platform {

class PointerFeed;

// The system's pointer events behind every PointerFeed: one source per
// platform (x11/pointer_x11.cpp, win/pointer_win.cpp); the feed's own part,
// the same everywhere, is pointer.cpp.
namespace pointersource {

bool available();
QString error();
void setFeedEnabled(PointerFeed *feed, bool enabled);

} // namespace pointersource

} // namespace platform
