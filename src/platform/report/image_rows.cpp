/*
 * Writes one tall picture to disk a band of rows at a time, through libpng, libjpeg, libtiff,
 * giflib or, for BMP, plain QFile. openImageRows picks the writer by format name, and its open()
 * creates the file and puts down the header, so width and height are fixed before the first row.
 * write() then takes the bands from the top down, and their rows must add up to that height;
 * finish() pushes out what is buffered and closes. A step that fails returns false and leaves the
 * reason in error_. The destructors release whatever a failed or abandoned run still holds.
 */
#include "image_rows.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

// The libraries report a failure by a long jump back into the step that called them: each step
// sets its jump point itself, with nothing but plain values alive between it and the library.

namespace report {

namespace {

// Bytes of a row of 8-bit RGB samples.
constexpr qint64 kRgbBytes = 3;
// The size of file the uncompressed formats can address (32-bit offsets and sizes), less room
// for their headers.
constexpr qint64 kMostFileBytes = 0xFFFFFFFFLL - 65536;

// PNG and BMP store the resolution per metre: 300 dpi gives 300 / 0.0254 = 11811, and 96 dpi gives
// 3779.5, rounded to 3780.
int dotsPerMetre(double dpi) { return int(std::lround(dpi / 0.0254)); }

FILE *openFile(const QString &path, QString *error)
{
    // "wb" empties a file that is already there. The encoded name is a temporary that lives until
    // fopen has returned, which is long enough.
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return f;
}

// Closes a file the library wrote, telling a write that failed on the way.
bool closeFile(FILE *&f, QString &error)
{
    // A full disk may show up only when the buffer is pushed out, hence the flush; ferror also
    // remembers a write that failed earlier.
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    if (!ok)
        error = QString::fromLocal8Bit(std::strerror(errno));
    // Closed even after a failed flush, so that the handle is released. The message of the first
    // failure is kept, as the second one would say less.
    const bool closed = std::fclose(f) == 0;
    if (ok && !closed)
        error = QString::fromLocal8Bit(std::strerror(errno));
    // f is the caller's own member: null keeps the destructor from closing the file a second time.
    f = nullptr;
    return ok && closed;
}

// A Format_RGB32 row (B, G, R, unused in memory) as R, G, B.
void toRgb(const uchar *src, int width, uchar *out)
{
    // The pixel 0xFF112233 lies in memory as 33 22 11 FF and leaves as 11 22 33.
    for (int x = 0; x < width; ++x, src += 4, out += 3) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
    }
}

// 8-bit RGB through libpng. The band's rows are handed over as they lie in memory, and the library
// turns them into R, G, B itself.
class PngRows : public ImageRows
{
public:
    ~PngRows() override
    {
        // After a good finish() file_ is already null and just the structs are left to free; after
        // a failed step the file is still open too.
        if (png_)
            png_destroy_write_struct(&png_, &info_);
        if (file_)
            std::fclose(file_);
    }

    bool open(const QString &path, int width, qint64 height, double dpi)
    {
        file_ = openFile(path, &error_);
        if (!file_)
            return false;
        // `this` goes along as the error pointer, which is how the static onError finds the object
        // to put the message in.
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        info_ = png_ ? png_create_info_struct(png_) : nullptr;
        if (!info_) {
            error_ = QStringLiteral("out of memory");
            return false;
        }
        // Set before the first call that can fail. A jump into a function that has already
        // returned is undefined, so write() and finish() cannot rely on this one.
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_init_io(png_, file_);
        // The library's default ceiling (a million rows) is for what it reads.
        png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_set_IHDR(png_, info_, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(png_, info_, png_uint_32(dotsPerMetre(dpi)), png_uint_32(dotsPerMetre(dpi)),
                     PNG_RESOLUTION_METER);
        // A printed form is white paper and flat ink: unfiltered rows at a light level pack it
        // smaller and in less than half the time of the library's adaptive filters.
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png_, 3);
        png_write_info(png_, info_);
        // The header promises RGB while the rows come as B, G, R, unused: this swaps the colours,
        // and the filler call drops the fourth byte. Both follow png_write_info because they
        // describe the rows handed in, not the file.
        png_set_bgr(png_);
        png_set_filler(png_, 0, PNG_FILLER_AFTER);
        return true;
    }

    bool write(const QImage &band, int rows) override
    {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        // y changes after setjmp, so its value is undefined after a jump; the failing branch above
        // does not read it.
        for (int y = 0; y < rows; ++y)
            png_write_row(png_, band.constScanLine(y));
        return true;
    }

    bool finish() override
    {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_write_end(png_, nullptr);
        // Runs after the last libpng call, so no jump can pass over the strings that closeFile
        // makes.
        return closeFile(file_, error_);
    }

private:
    static void onError(png_structp png, png_const_charp message)
    {
        // The temporary string is gone at the end of this statement, before the jump, which would
        // skip its destructor.
        static_cast<PngRows *>(png_get_error_ptr(png))->error_ = QString::fromLatin1(message);
        // libpng requires that its error function does not return.
        png_longjmp(png, 1);
    }
    // An empty handler, since the library's default one prints warnings to stderr.
    static void onWarning(png_structp, png_const_charp) {}

    FILE *file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

class JpegRows : public ImageRows
{
public:
    ~JpegRows() override
    {
        // jpeg_create_compress can itself fail and jump; made_ tells whether there is a compressor
        // to destroy.
        if (made_)
            jpeg_destroy_compress(&jpeg_);
        if (file_)
            std::fclose(file_);
    }

    bool open(const QString &path, int width, qint64 height, double dpi)
    {
        file_ = openFile(path, &error_);
        if (!file_)
            return false;
        jpeg_.err = jpeg_std_error(&failure_.manager);
        // Must follow jpeg_std_error, which fills in the default handlers; the default error_exit
        // ends the whole process.
        failure_.manager.error_exit = onError;
        failure_.owner = this;
        if (setjmp(failure_.jump))
            return false;
        jpeg_create_compress(&jpeg_);
        made_ = true;
        jpeg_stdio_dest(&jpeg_, file_);
        jpeg_.image_width = JDIMENSION(width);
        jpeg_.image_height = JDIMENSION(height);
        jpeg_.input_components = 4;
        // A colour space of libjpeg-turbo that matches Format_RGB32 in memory, so rows go in
        // without a copy. It is set before jpeg_set_defaults, which chooses the file's colour
        // space from it.
        jpeg_.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&jpeg_);
        jpeg_set_quality(&jpeg_, 92, TRUE);
        // The density comes after jpeg_set_defaults, which would reset it.
        jpeg_.density_unit = 1; // dots per inch
        jpeg_.X_density = jpeg_.Y_density = UINT16(std::lround(dpi));
        jpeg_start_compress(&jpeg_, TRUE);
        return true;
    }

    bool write(const QImage &band, int rows) override
    {
        if (setjmp(failure_.jump))
            return false;
        for (int y = 0; y < rows; ++y) {
            // The interface asks for a pointer to writable samples but only reads them, so the
            // shared image data stays as it is.
            JSAMPROW row = const_cast<JSAMPROW>(band.constScanLine(y));
            // The count of rows taken needs no test: a stdio destination does not suspend, and a
            // failed write arrives as a jump.
            jpeg_write_scanlines(&jpeg_, &row, 1);
        }
        return true;
    }

    bool finish() override
    {
        if (setjmp(failure_.jump))
            return false;
        // The library raises an error here when fewer rows were written than image_height
        // promised.
        jpeg_finish_compress(&jpeg_);
        return closeFile(file_, error_);
    }

private:
    struct Failure
    {
        jpeg_error_mgr manager; // first: the library hands it back as its own
        std::jmp_buf jump;
        JpegRows *owner;
    };
    static void onError(j_common_ptr c)
    {
        // The cast holds because manager is the first member of Failure, so both have the same
        // address.
        auto *failure = reinterpret_cast<Failure *>(c->err);
        char text[JMSG_LENGTH_MAX];
        (*c->err->format_message)(c, text);
        failure->owner->error_ = QString::fromLocal8Bit(text);
        std::longjmp(failure->jump, 1);
    }

    FILE *file_ = nullptr;
    jpeg_compress_struct jpeg_{};
    // jpeg_.err points into this member for as long as the compressor lives, so the object must
    // stay at one address; openImageRows keeps it on the heap.
    Failure failure_{};
    bool made_ = false;
};

// 24-bit, rows top to bottom (a negative height), each padded to four bytes.
class BmpRows : public ImageRows
{
public:
    bool open(const QString &path, int width, qint64 height, double dpi)
    {
        file_.setFileName(path);
        if (!file_.open(QIODevice::WriteOnly)) {
            error_ = file_.errorString();
            return false;
        }
        width_ = width;
        // Zeroed once: write() fills just the pixels, so the padding bytes at the end of the row
        // stay zero.
        line_.assign(size_t(stride(width)), 0);
        // For 5 x 2 pixels the stride is 16, the pixels take 32 bytes and the file 54 + 32 = 86.
        const quint32 pixels = quint32(stride(width) * height);
        // The bytes not set below stay zero, which among other things means no compression and no
        // palette.
        uchar head[54] = {'B', 'M'};
        qToLittleEndian<quint32>(54 + pixels, head + 2);
        qToLittleEndian<quint32>(54, head + 10);
        qToLittleEndian<quint32>(40, head + 14);
        qToLittleEndian<qint32>(width, head + 18);
        qToLittleEndian<qint32>(qint32(-height), head + 22);
        qToLittleEndian<quint16>(1, head + 26);
        qToLittleEndian<quint16>(24, head + 28);
        qToLittleEndian<quint32>(pixels, head + 34);
        qToLittleEndian<qint32>(dotsPerMetre(dpi), head + 38);
        qToLittleEndian<qint32>(dotsPerMetre(dpi), head + 42);
        return put(head, sizeof head);
    }

    bool write(const QImage &band, int rows) override
    {
        for (int y = 0; y < rows; ++y) {
            const uchar *src = band.constScanLine(y);
            uchar *out = line_.data();
            for (int x = 0; x < width_; ++x, src += 4, out += 3)
                std::memcpy(out, src, 3); // B, G, R as they lie
            if (!put(line_.data(), qint64(line_.size())))
                return false;
        }
        return true;
    }

    bool finish() override
    {
        // QFile::close() returns nothing, so a failed write of the buffered rest has to be caught
        // by the flush.
        if (!file_.flush()) {
            error_ = file_.errorString();
            return false;
        }
        file_.close();
        return true;
    }

    // Rounds up to a multiple of four: 4 pixels take 12 bytes, 5 take 15 and so 16. kRgbBytes is
    // 64 bits wide, so the product does not overflow. mostImageRows uses the same figure.
    static qint64 stride(int width) { return (width * kRgbBytes + 3) & ~qint64(3); }

private:
    bool put(const uchar *data, qint64 size)
    {
        // A short write counts as a failure too.
        if (file_.write(reinterpret_cast<const char *>(data), size) == size)
            return true;
        error_ = file_.errorString();
        return false;
    }

    QFile file_;
    int width_ = 0;
    std::vector<uchar> line_;
};

// RGB in strips, LZW with the horizontal predictor: a printed form shrinks to a small part.
class TiffRows : public ImageRows
{
public:
    ~TiffRows() override
    {
        if (tiff_)
            TIFFClose(tiff_);
    }

    bool open(const QString &path, int width, qint64 height, double dpi)
    {
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        // The handler belongs to this one file, not to the process, so writers do not get each
        // other's messages.
        TIFFOpenOptionsSetErrorHandlerExtR(options, onError, this);
        tiff_ = TIFFOpenExt(QFile::encodeName(path).constData(), "w", options);
        TIFFOpenOptionsFree(options);
        if (!tiff_) {
            if (error_.isEmpty())
                error_ = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        width_ = width;
        line_.assign(size_t(width) * kRgbBytes, 0);
        // The order matters: the predictor tag is known only once LZW is chosen, and the default
        // strip size is worked out from the width and sample layout set before it. The chain stops
        // at the first tag refused.
        const bool ok = TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, uint32_t(width)) && TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, uint32_t(height))
                        && TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 3)
                        && TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
                        && TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
                        && TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_LZW)
                        && TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL)
                        && TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff_, 0))
                        && TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH)
                        && TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, float(dpi)) && TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, float(dpi));
        if (!ok && error_.isEmpty())
            error_ = QStringLiteral("TIFF");
        return ok;
    }

    bool write(const QImage &band, int rows) override
    {
        // row_ runs on from band to band, as libtiff wants the row's number in the whole image.
        for (int y = 0; y < rows; ++y, ++row_) {
            toRgb(band.constScanLine(y), width_, line_.data());
            if (TIFFWriteScanline(tiff_, line_.data(), row_, 0) < 0)
                return false;
        }
        return true;
    }

    bool finish() override
    {
        // Writes the last strip and the directory. TIFFClose returns nothing, so this is the last
        // chance to learn of a failure.
        const bool ok = TIFFFlush(tiff_) == 1;
        TIFFClose(tiff_); // closing a file the flush wrote out fails no more
        tiff_ = nullptr;
        return ok;
    }

private:
    // libtiff does not jump: it calls this and then returns a failure code. The 1 says the message
    // is dealt with, so no other handler gets it.
    static int onError(TIFF *, void *self, const char *module, const char *format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        static_cast<TiffRows *>(self)->error_ = QString::fromLocal8Bit(module) + ": " + QString::fromLocal8Bit(text);
        return 1;
    }

    TIFF *tiff_ = nullptr;
    int width_ = 0;
    uint32_t row_ = 0;
    std::vector<uchar> line_;
};

// One frame, a fixed palette: a 6x6x6 colour cube and 40 greys, which keeps black text and grey
// fills of printed forms clean without a quantiser over the whole image.
class GifRows : public ImageRows
{
public:
    ~GifRows() override
    {
        if (gif_)
            EGifCloseFile(gif_, nullptr);
    }

    // Takes no resolution, as GIF has no field for one.
    bool open(const QString &path, int width, qint64 height)
    {
        GifColorType colours[256];
        // Fills 216 cube colours and then 40 greys, 256 in all. index() relies on this order.
        int n = 0;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    colours[n++] = GifColorType{GifByteType(r * 51), GifByteType(g * 51), GifByteType(b * 51)};
        for (int i = 0; i < 40; ++i) {
            // Spreads 0 to 255 over 40 steps of about 6.5: entry 0 is black, entry 20 is 131,
            // entry 39 is white.
            const GifByteType v = GifByteType(std::lround(i * 255.0 / 39));
            colours[n++] = GifColorType{v, v, v};
        }
        int err = 0;
        gif_ = EGifOpenFileName(QFile::encodeName(path).constData(), false, &err);
        if (!gif_)
            return failed(err);
        line_.assign(size_t(width), 0);
        ColorMapObject *map = GifMakeMapObject(256, colours);
        const bool ok = map && EGifPutScreenDesc(gif_, width, int(height), 8, 0, map) != GIF_ERROR
                        && EGifPutImageDesc(gif_, 0, 0, width, int(height), false, nullptr) != GIF_ERROR;
        // The library keeps its own copy of the map, so this one is freed whether or not the calls
        // worked.
        GifFreeMapObject(map);
        return ok || failed(gif_->Error);
    }

    bool write(const QImage &band, int rows) override
    {
        const int width = int(line_.size());
        for (int y = 0; y < rows; ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(band.constScanLine(y));
            for (int x = 0; x < width; ++x)
                line_[size_t(x)] = index(src[x]);
            if (EGifPutLine(gif_, line_.data(), width) == GIF_ERROR)
                return failed(gif_->Error);
        }
        return true;
    }

    bool finish() override
    {
        // The close releases gif_ and its Error field with it, so the code is asked for
        // separately.
        int err = 0;
        const int closed = EGifCloseFile(gif_, &err);
        gif_ = nullptr;
        return closed != GIF_ERROR || failed(err);
    }

private:
    static GifByteType index(QRgb px)
    {
        const int r = qRed(px), g = qGreen(px), b = qBlue(px);
        const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
        // Nearly equal channels go to the finer greys: (200, 210, 205) averages 205, which is step
        // 31 and entry 247. Black lands on 216 and white on 255.
        if (mx - mn < 24)
            return GifByteType(216 + std::lround(((r + g + b) / 3.0) * 39 / 255));
        auto q = [](int c) { return int(std::lround(c / 51.0)); };
        // (200, 30, 30) rounds to the steps 4, 1, 1 and gives 4 * 36 + 6 + 1 = 151, the colour
        // (204, 51, 51).
        return GifByteType(q(r) * 36 + q(g) * 6 + q(b));
    }

    bool failed(int code)
    {
        // giflib answers null for a code it does not know; the bare number is shown then.
        const char *e = GifErrorString(code);
        error_ = e ? QString::fromLocal8Bit(e) : QString::number(code);
        return false;
    }

    GifFileType *gif_ = nullptr;
    std::vector<GifPixelType> line_;
};

} // namespace

// Exact, lower-case names, the same five that openImageRows compares with; "jpeg" is not among
// them.
bool writesImageRows(const QByteArray &format)
{
    return format == "png" || format == "jpg" || format == "bmp" || format == "tiff" || format == "gif";
}

qint64 mostImageRows(const QByteArray &format, int width)
{
    // Two ceilings, one on the side in pixels and one on the rows that fit the file size. A BMP
    // 2480 wide has rows of 7440 bytes and so may have 577271 of them.
    qint64 side = std::numeric_limits<qint32>::max(), bytes = std::numeric_limits<qint64>::max();
    if (format == "jpg")
        side = JPEG_MAX_DIMENSION;
    else if (format == "gif")
        side = 65535;
    else if (format == "png")
        side = PNG_UINT_31_MAX;
    else if (format == "bmp")
        bytes = kMostFileBytes / BmpRows::stride(width);
    else if (format == "tiff") // the compressed strips are held to what the raw ones would take
        bytes = kMostFileBytes / (width * kRgbBytes);
    if (width <= 0 || width > side)
        return 0;
    return std::min(side, bytes);
}

namespace {

// The message is copied out before the writer goes; its destructor then closes what open() had got
// as far as opening.
template <class Writer, class... Args>
std::unique_ptr<ImageRows> opened(QString *error, const Args &...args)
{
    auto writer = std::make_unique<Writer>();
    if (writer->open(args...))
        return writer;
    *error = writer->error();
    return nullptr;
}

} // namespace

// The height has to be within mostImageRows for this format and width, because the writers narrow
// it to 32 bits. An unknown format gives null with its own name as the error.
std::unique_ptr<ImageRows> openImageRows(const QByteArray &format, const QString &path, int width, qint64 height,
                                         double dpi, QString *error)
{
    if (format == "png")
        return opened<PngRows>(error, path, width, height, dpi);
    if (format == "jpg")
        return opened<JpegRows>(error, path, width, height, dpi);
    if (format == "bmp")
        return opened<BmpRows>(error, path, width, height, dpi);
    if (format == "tiff")
        return opened<TiffRows>(error, path, width, height, dpi);
    if (format == "gif")
        return opened<GifRows>(error, path, width, height);
    *error = QString::fromLatin1(format);
    return nullptr;
}

} // namespace report
