// Zintra: hands the process to the application framework, which runs until the program ends.

#include "platform/app/Application.h"
#include "platform/core/ReplaceFile.h"
#include "program/ApplicationMain.h"

int main(int argc, char* argv[]) {
    platform::holdClosedStandardStreams();
    auto* pool = new platform::AutoreleasePool();
    const int retVal = platform::ApplicationMain(argc, argv, nullptr, nullptr);
    delete pool;
    return retVal;
}
