#include "platform/win/win32core.h"

#include <array>
#include <cwctype>

namespace platform::win32 {
namespace {

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    return true;
}

// Device names stay devices with any extension and with blanks before it
// ("nul .mp4"); 0 and the superscript digits are reserved as well.
bool isDeviceName(std::wstring_view name)
{
    std::wstring_view base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.remove_suffix(1);
    static constexpr std::array<std::wstring_view, 6> plain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (std::wstring_view device : plain)
        if (equalsIgnoringCase(base, device))
            return true;
    if (base.size() != 4)
        return false;
    const wchar_t digit = base[3];
    const bool numbered = (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2'
        || digit == L'\u00B3';
    return numbered && (equalsIgnoringCase(base.substr(0, 3), L"COM") || equalsIgnoringCase(base.substr(0, 3), L"LPT"));
}

} // namespace

bool isValidFileName(std::wstring_view name)
{
    if (name.empty())
        return false;
    for (wchar_t c : name)
        if (c < L' ' || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos)
            return false;
    // Windows drops a trailing dot or blank, so the file would get another name
    // ("." and ".." among them).
    if (name.back() == L'.' || name.back() == L' ')
        return false;
    return !isDeviceName(name);
}

std::wstring explorerSelectArguments(std::wstring_view nativePath)
{
    if (nativePath.empty() || nativePath.find(L'"') != std::wstring_view::npos)
        return {};
    std::wstring arguments = L"/select,\"";
    arguments += nativePath;
    arguments += L'"';
    return arguments;
}

} // namespace platform::win32
