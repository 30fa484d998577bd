#pragma once
// One X error that must not end the program. SDL wakes its own wait by sending a message to the
// window through a second connection to the X server; when the window closes just after (the close
// request itself sends one), a busy server may take the window's destruction first and answer the
// message with BadWindow, which Xlib's default handler turns into exit(1) as SDL closes that
// connection on quitting. That error is dropped; every other one goes to the handler there was
// before.

namespace platform {

// Call before SDL's video starts: SDL keeps the handler it finds and puts it back before closing
// its connections. Does nothing when Xlib is not loaded.
void ignoreMessagesToClosedWindows();

}  // namespace platform
