// Zintra: hands the process to the application framework, which runs until the program ends.

#include "platform/app/Application.h"
#include "program/ApplicationMain.h"

int main(int argc, char* argv[]) {
    auto* pool = new platform::AutoreleasePool();
    const int retVal = platform::ApplicationMain(argc, argv, nullptr, nullptr);
    delete pool;
    return retVal;
}
