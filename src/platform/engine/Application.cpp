#include "platform/engine/Application.h"

namespace Platform {
namespace {
std::string g_strPersistent = ".";  // a relative folder keeps a forgotten setup harmless
std::string g_strData = ".";
}  // namespace

const std::string& Application::persistentDataPath() { return g_strPersistent; }
void Application::SetPersistentDataPath(const std::string& strPath) { g_strPersistent = strPath; }
const std::string& Application::dataPath() { return g_strData; }
void Application::SetDataPath(const std::string& strPath) { g_strData = strPath; }

}  // namespace Platform
