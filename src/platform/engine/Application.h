#pragma once
#include <string>

namespace Platform {

// The engine's application facts: folders the client reads and writes. Set by the program
// (or a test) before the game starts; the engine would fill them from the device.
class Application {
public:
    static const std::string& persistentDataPath();        // writable folder kept between runs
    static void SetPersistentDataPath(const std::string& strPath);
    static const std::string& dataPath();                  // the application package folder
    static void SetDataPath(const std::string& strPath);
};

}  // namespace Platform
