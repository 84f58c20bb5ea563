// Prints the resources of a Windows program, read as a Windows program reads
// them, for the test that compares them with the res/ tables they are made
// from: each dialog template control by control, the string table entries,
// the icon's images and the version resource.
//
//   nrv_resource_probe EXE dialog ID   "dialog" caption x y w h style exstyle
//                                      font points, then per control: id class
//                                      x y w h style text (tab-separated)
//   nrv_resource_probe EXE string ID   the text of string-table entry ID
//   nrv_resource_probe EXE icon ID     per image of icon group ID: w h bits
//   nrv_resource_probe EXE version     the file version and the product name
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace {

struct Reader {
    const std::uint8_t* at;

    std::uint16_t Word() {
        std::uint16_t v;
        std::memcpy(&v, at, 2);
        at += 2;
        return v;
    }
    std::uint32_t Dword() {
        std::uint32_t v;
        std::memcpy(&v, at, 4);
        at += 4;
        return v;
    }
    std::string Text() {
        std::string s;
        for (std::uint16_t c = Word(); c != 0; c = Word()) {
            s += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return s;
    }
    // A name or an ordinal: 0 for none, 0xFFFF followed by a number.
    std::string NameOrOrdinal() {
        std::uint16_t first;
        std::memcpy(&first, at, 2);
        if (first == 0) {
            at += 2;
            return {};
        }
        if (first == 0xFFFF) {
            at += 2;
            return "#" + std::to_string(Word());
        }
        return Text();
    }
    void AlignDword(const std::uint8_t* base) {
        while ((at - base) % 4 != 0) {
            ++at;
        }
    }
};

const char* ClassName(const std::string& kind) {
    static const char* const names[] = {"Button",  "Edit",      "Static",
                                        "ListBox", "ScrollBar", "ComboBox"};
    if (kind.size() > 1 && kind[0] == '#') {
        const int ordinal = std::atoi(kind.c_str() + 1);
        if (ordinal >= 0x80 && ordinal <= 0x85) {
            return names[ordinal - 0x80];
        }
    }
    return kind.c_str();
}

const std::uint8_t* Resource(HMODULE module, LPCSTR type, int id, DWORD& size) {
    const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (found == nullptr) {
        return nullptr;
    }
    size = SizeofResource(module, found);
    return static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
}

int Dialog(HMODULE module, int id) {
    DWORD size = 0;
    const std::uint8_t* base = Resource(module, MAKEINTRESOURCEA(5), id, size); // RT_DIALOG
    if (base == nullptr) {
        return 1;
    }
    Reader r{base};
    if (r.Word() != 1 || r.Word() != 0xFFFF) {
        std::fprintf(stderr, "dialog %d is no DIALOGEX\n", id);
        return 1;
    }
    r.Dword(); // help id
    const std::uint32_t exStyle = r.Dword();
    const std::uint32_t style = r.Dword();
    const int count = r.Word();
    const int x = static_cast<std::int16_t>(r.Word()), y = static_cast<std::int16_t>(r.Word());
    const int w = static_cast<std::int16_t>(r.Word()), h = static_cast<std::int16_t>(r.Word());
    r.NameOrOrdinal(); // menu
    r.NameOrOrdinal(); // class
    const std::string caption = r.Text();
    std::string face;
    int points = 0;
    if (style & DS_SETFONT) {
        points = r.Word();
        r.Word(); // weight
        r.Word(); // italic, character set
        face = r.Text();
    }
    std::printf("dialog\t%s\t%d\t%d\t%d\t%d\t0x%08lx\t0x%08lx\t%s\t%d\n", caption.c_str(), x, y, w,
                h, static_cast<unsigned long>(style), static_cast<unsigned long>(exStyle),
                face.c_str(), points);
    for (int i = 0; i < count; ++i) {
        r.AlignDword(base);
        r.Dword(); // help id
        r.Dword(); // extended style
        const std::uint32_t itemStyle = r.Dword();
        const int cx = static_cast<std::int16_t>(r.Word()),
                  cy = static_cast<std::int16_t>(r.Word());
        const int cw = static_cast<std::int16_t>(r.Word()),
                  ch = static_cast<std::int16_t>(r.Word());
        const auto cid = static_cast<std::int32_t>(r.Dword());
        const std::string kind = r.NameOrOrdinal();
        const std::string text = r.NameOrOrdinal();
        const std::uint16_t extra = r.Word();
        r.at += extra;
        std::printf("%ld\t%s\t%d\t%d\t%d\t%d\t0x%08lx\t%s\n", static_cast<long>(cid),
                    ClassName(kind), cx, cy, cw, ch, static_cast<unsigned long>(itemStyle),
                    text.c_str());
    }
    return 0;
}

int String(HMODULE module, int id) {
    char text[1024] = {};
    if (LoadStringA(module, static_cast<UINT>(id), text, sizeof text) <= 0) {
        return 1;
    }
    std::printf("%s\n", text);
    return 0;
}

int Icon(HMODULE module, int id) {
    DWORD size = 0;
    const std::uint8_t* group = Resource(module, MAKEINTRESOURCEA(14), id, size); // RT_GROUP_ICON
    if (group == nullptr || size < 6) {
        return 1;
    }
    Reader r{group};
    r.Word();
    r.Word();
    const int count = r.Word();
    for (int i = 0; i < count; ++i) {
        const int w = *r.at ? *r.at : 256;
        const int h = r.at[1] ? r.at[1] : 256;
        r.at += 4;
        r.Word(); // planes
        const int bits = r.Word();
        r.Dword(); // bytes
        r.Word();  // image id
        std::printf("%d\t%d\t%d\n", w, h, bits);
    }
    return 0;
}

int Version(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::vector<char> info(size);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, info.data())) {
        return 1;
    }
    void* value = nullptr;
    UINT length = 0;
    for (const char* name : {"FileVersion", "ProductName"}) {
        const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
        if (!VerQueryValueA(info.data(), key.c_str(), &value, &length)) {
            return 1;
        }
        std::printf("%s\t%s\n", name, static_cast<const char*>(value));
    }
    return 0;
}

// The application manifest, resource 1 of type RT_MANIFEST, as its bytes.
int Manifest(HMODULE module, int id) {
    const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(24));
    const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        std::fprintf(stderr, "no manifest %d\n", id);
        return 1;
    }
    std::fwrite(bytes, 1, SizeofResource(module, found), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: nrv_resource_probe EXE dialog|string|icon|manifest ID | version\n");
        return 2;
    }
    const std::string command = argv[2];
    if (command == "version") {
        return Version(argv[1]);
    }
    const HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr || argc != 4) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const int id = std::atoi(argv[3]);
    if (command == "dialog") {
        return Dialog(module, id);
    }
    if (command == "string") {
        return String(module, id);
    }
    if (command == "icon") {
        return Icon(module, id);
    }
    if (command == "manifest") {
        return Manifest(module, id);
    }
    return 2;
}
