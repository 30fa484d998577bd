// Zintra: hands the process to the application framework, which runs until the program ends.

#include "core/ReplaceFile.h"
#include "program/ApplicationMain.h"
#include "shell/app/Application.h"

int main(int argc, char* argv[]) {
    platform::holdClosedStandardStreams();
    auto* pool = new platform::AutoreleasePool();
    const int retVal = platform::ApplicationMain(argc, argv, nullptr, nullptr);
    delete pool;
    return retVal;
}
