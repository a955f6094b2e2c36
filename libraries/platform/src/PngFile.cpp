/*
 * Writes 8-bit RGBA pixels to a PNG file by way of a hidden temporary file beside the target.
 * WritePngFile checks its arguments, encodes into the temporary file, flushes it to disk and then
 * renames it over the target; a failure on the way removes the temporary file and leaves the
 * target as it was. libpng's error text travels through PngFailure back to WritePngFile, which
 * adds the path to it. ArgbToRgba turns packed pixels into the byte order the writer expects.
 */
#include "platform/PngFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{
struct PngFailure
{
    char message[256];
};

// libpng requires an error handler not to return, so this copies the text, cut to 255 characters
// if longer, and jumps to the setjmp in WriteImage.
void OnPngError(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    if (failure != nullptr)
        std::snprintf(failure->message, sizeof(failure->message), "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports failures by longjmp: this function holds nothing that needs
// a destructor, and the row pointers are prepared by the caller.
bool WriteImage(std::FILE* file, std::int32_t width, std::int32_t height, png_bytep* rows, PngFailure& failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, &OnPngError, &OnPngWarning);
    if (png == nullptr)
    {
        std::snprintf(failure.message, sizeof(failure.message), "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure.message, sizeof(failure.message), "libpng could not start");
        return false;
    }
    // Reached a second time, with a nonzero value, when OnPngError jumps; it must be set before
    // the calls below, which can fail that way.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string Describe(const std::string& path, const std::string& what)
{
    return "Cannot write the PNG file \"" + path + "\": " + what;
}

std::string ErrnoText(int code)
{
    return std::strerror(code);
}
} // namespace

bool WritePngFile(const std::string& path, std::int32_t width, std::int32_t height, const std::uint8_t* rgba,
                  std::string& error)
{
    error.clear();
    if (width <= 0 || height <= 0)
    {
        error = Describe(path, "the image size " + std::to_string(width) + " x " + std::to_string(height) +
                                   " is not positive");
        return false;
    }
    if (rgba == nullptr)
    {
        error = Describe(path, "no pixels");
        return false;
    }
    if (path.empty() || path.back() == '/')
    {
        error = Describe(path, "the path names no file");
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    // Sharing the target's folder keeps the rename within one file system: "out/a.png" gives
    // "out/.a.png.XXXXXX", and "a.png" gives "./.a.png.XXXXXX".
    const std::string pattern = folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    // mkostemp replaces the X's in place, hence the writable buffer, and creates the file with
    // mode 0600, which the renamed image keeps.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
    {
        error = Describe(path, ErrnoText(errno));
        return false;
    }
    const std::string tempPath(temp.data());
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr)
    {
        // errno is read before close and unlink can change it. The descriptor is still ours to
        // close here; once fdopen succeeds, fclose does that.
        error = Describe(path, ErrnoText(errno));
        ::close(fd);
        ::unlink(tempPath.c_str());
        return false;
    }

    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (std::size_t r = 0; r < rows.size(); ++r)
        rows[r] = const_cast<png_bytep>(rgba + r * stride);

    PngFailure failure{};
    bool written = WriteImage(file, width, height, rows.data(), failure);
    if (!written)
        error = Describe(path, failure.message);
    // fflush hands stdio's buffer to the kernel and fsync sends it on to the disk; both come
    // before the rename, or a crash could leave the final name on incomplete data.
    if (written && (std::fflush(file) != 0 || ::fsync(fd) != 0))
    {
        written = false;
        error = Describe(path, ErrnoText(errno));
    }
    // fclose stands first so that it runs after a failure too; the test of written then keeps the
    // earlier error text.
    if (std::fclose(file) != 0 && written)
    {
        written = false;
        error = Describe(path, ErrnoText(errno));
    }
    if (written && std::rename(tempPath.c_str(), path.c_str()) != 0)
    {
        written = false;
        error = Describe(path, ErrnoText(errno));
    }
    if (!written)
        ::unlink(tempPath.c_str());
    return written;
}

std::vector<std::uint8_t> ArgbToRgba(const std::uint32_t* argb, std::size_t count)
{
    std::vector<std::uint8_t> rgba(count * 4);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t p = argb[i];
        // Shifts make the byte order independent of the machine's endianness: 0x80112233 becomes
        // 11 22 33 80.
        rgba[4 * i + 0] = std::uint8_t(p >> 16);
        rgba[4 * i + 1] = std::uint8_t(p >> 8);
        rgba[4 * i + 2] = std::uint8_t(p);
        rgba[4 * i + 3] = std::uint8_t(p >> 24);
    }
    return rgba;
}
} // namespace platform
