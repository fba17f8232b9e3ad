#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace nubo::testing {

class TempFolder
{
public:
    explicit TempFolder(const std::string &prefix = "nubo_test")
    {
        std::string pattern = "/tmp/" + prefix + ".XXXXXX";
        m_path = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace nubo::testing
