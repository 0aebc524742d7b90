// The desktop host is part of the game's executable, not of the game library the tests link, so
// this test binary compiles it in itself.
#include "app/desktop/desktop_host.cpp"
