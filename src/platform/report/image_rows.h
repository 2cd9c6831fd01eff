#pragma once
// Writers of one image handed to them a band of rows at a time, top to bottom: the pages of a
// report stacked into one picture are drawn and written a page at a time, and the picture is
// never held whole, whatever the number of pages.
#include <QByteArray>
#include <QString>
#include <memory>

class QImage;

namespace report {

class ImageRows
{
public:
    virtual ~ImageRows() = default;
    // Writes the first `rows` rows of `band` (Format_RGB32, as wide as the image).
    virtual bool write(const QImage &band, int rows) = 0;
    // Completes the file.
    virtual bool finish() = 0;
    // Why the last step failed.
    QString error() const { return error_; }

protected:
    QString error_;
};

// The formats written so: "png", "jpg", "bmp", "tiff", "gif".
bool writesImageRows(const QByteArray &format);

// The most rows an image of that width may have in `format`: the format's own limits, and for the
// uncompressed ones the size of file it can address. 0 when not even the width fits.
qint64 mostImageRows(const QByteArray &format, int width);

// Creates `path` for an image of `width` x `height` pixels at `dpi` in `format`. Null with the
// system's or the library's reason in `error` when it cannot be created.
std::unique_ptr<ImageRows> openImageRows(const QByteArray &format, const QString &path, int width, qint64 height,
                                         double dpi, QString *error);

} // namespace report
