#pragma once
// The program's entry: reads the command line, makes the application object with the screen the
// command line asks for, and runs it.

namespace platform {

// The class names are for the application class and the delegate class; with null the standard
// application class is used and the delegate is the one the interface file makes.
int ApplicationMain(int argc, char* argv[], const char* principalClassName,
                    const char* delegateClassName);

}  // namespace platform
