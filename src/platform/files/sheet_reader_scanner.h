#pragma once
// The parts of an Excel 2007 workbook that hold nearly all its bytes (worksheets, shared
// strings), inflated piece by piece and walked by a forward scanner of their own.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string.h>
#include <zip.h>

#include "sheet_reader_parts.h"
#include "xml_bounds.h"

namespace files::sheetread {

// No part of a workbook we read comes near this (a sheet of 65,536 rows by 50 columns takes
// about 130 MB); a larger one is a damaged or hostile file.
constexpr qint64 kMaxPartBytes = qint64(512) << 20;
// A tag with its attributes; real ones are a few dozen bytes.
constexpr qsizetype kMaxTagBytes = 1 << 20;
// Elements open at once: a cell's rich text is seven deep.
constexpr int kMaxXlsxDepth = 64;
// UTF-8 bytes beyond which a text surely has more characters than a cell holds (a UTF-16
// unit takes at most three bytes).
constexpr qsizetype kMaxTextBytes = 3 * qsizetype(kMaxCellChars);
constexpr qsizetype kPieceBytes = 256 << 10;

struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// One part inflated piece by piece, never past kMaxPartBytes.
class PartStream
{
public:
    // The library's text of a fault goes to *detail.
    PartStream(zip_file_t *f, QString part, QString *detail) : file_(f), part_(std::move(part)), detail_(detail) {}
    // Bytes put at `to` (at most `n`), 0 at the end of the part, -1 on an error (error()).
    qint64 read(char *to, qint64 n)
    {
        const zip_int64_t got = zip_fread(file_.get(), to, zip_uint64_t(n));
        if (got < 0) {
            error_ = QStringLiteral("%1 无法解压，文件已损坏").arg(part_);
            *detail_ = QString::fromLocal8Bit(zip_file_strerror(file_.get()));
            return -1;
        }
        total_ += got;
        if (total_ > kMaxPartBytes) {
            error_ = QStringLiteral("%1 过大").arg(part_);
            return -1;
        }
        return qint64(got);
    }
    QString error() const { return error_; }

private:
    std::unique_ptr<zip_file_t, ZipFileCloser> file_;
    QString part_, error_;
    QString *detail_;
    qint64 total_ = 0;
};

// A forward-only reader of a part's UTF-8 bytes for the few things cells and shared strings are
// made of: start and end tags with their attributes and the text after a tag (entities,
// character references, CDATA and comments understood). QXmlStreamReader takes ten times as
// long over a sheet of 350,000 cells. The bytes come in pieces; what is held is the current
// piece and the tag or text that runs on from it. What is not well formed enough to follow,
// a tag too long, or a text longer than a cell holds, ends the walk with an error.
class SheetScanner
{
public:
    explicit SheetScanner(PartStream *in) : in_(in), p_(buf_.constData()), end_(p_) {}

    struct Tag
    {
        QByteArrayView name; // local name, without a namespace prefix
        bool closing = false, empty = false;
        const char *attrs = nullptr, *attrsEnd = nullptr; // valid until the scanner moves on
    };

    // The next tag, skipping text, comments, processing instructions and declarations; false
    // at the end of the part or on an error.
    bool next(Tag *tag)
    {
        for (;;) {
            const char *lt = static_cast<const char *>(std::memchr(p_, '<', size_t(end_ - p_)));
            if (!lt) {
                p_ = end_;
                if (!refill())
                    return false;
                continue;
            }
            p_ = lt;
            ensure(9);
            if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return fail("注释没有结束");
            } else if (startsWith("<![CDATA[")) {
                if (!skipPast("]]>"))
                    return fail("CDATA 没有结束");
            } else if (startsWith("<?") || startsWith("<!")) {
                if (!skipPast(">"))
                    return fail("声明没有结束");
            } else {
                break;
            }
        }
        // The whole tag in the buffer: attribute values may hold '>' and '/', so quoted runs
        // are stepped over.
        const char *gt = nullptr;
        int attributes = 0;
        for (;;) {
            bool inValue = false;
            gt = startTagEnd(p_ + 1, end_, &attributes, &inValue);
            if (gt)
                break;
            if (end_ - p_ > kMaxTagBytes)
                return fail("标记过长");
            if (!refill())
                return fail(inValue ? "属性值没有结束" : "标记没有结束");
        }
        const char *q = p_ + 1;
        tag->closing = q < gt && *q == '/';
        if (tag->closing)
            ++q;
        const char *name = q;
        while (q < gt && !isSpace(*q) && *q != '/')
            ++q;
        tag->name = QByteArrayView(name, q - name);
        if (const qsizetype colon = tag->name.indexOf(':'); colon >= 0)
            tag->name = tag->name.sliced(colon + 1);
        if (tag->name.isEmpty())
            return fail("标记没有结束");
        tag->attrs = q;
        tag->attrsEnd = gt;
        tag->empty = gt[-1] == '/' && gt - 1 >= q;
        if (tag->empty)
            --tag->attrsEnd;
        // The same bounds as the parts read whole: every tag of a part is looked at by name.
        if (attributes > kMaxXmlAttributes)
            return failWith(tooManyXmlAttributes(0, kMaxXmlAttributes));
        if (tag->closing)
            --depth_;
        else if (!tag->empty && ++depth_ > kMaxXlsxDepth)
            return failWith(QStringLiteral("元素嵌套超过 %1 层").arg(kMaxXlsxDepth));
        p_ = gt + 1;
        return true;
    }

    // The value of attribute `name` (local name) of `tag`, entities decoded; empty when absent.
    QByteArray attr(const Tag &tag, QByteArrayView name) const
    {
        const char *q = tag.attrs;
        while (q < tag.attrsEnd) {
            while (q < tag.attrsEnd && isSpace(*q))
                ++q;
            const char *n = q;
            while (q < tag.attrsEnd && *q != '=' && !isSpace(*q))
                ++q;
            QByteArrayView an(n, q - n);
            if (const qsizetype colon = an.indexOf(':'); colon >= 0)
                an = an.sliced(colon + 1);
            while (q < tag.attrsEnd && (isSpace(*q) || *q == '='))
                ++q;
            if (q >= tag.attrsEnd || (*q != '"' && *q != '\''))
                return {};
            const char quote = *q++;
            const char *v = q;
            while (q < tag.attrsEnd && *q != quote)
                ++q;
            if (an == name) {
                QByteArray out;
                decodeInto(&out, QByteArrayView(v, q - v));
                return out;
            }
            ++q;
        }
        return {};
    }

    // Appends the character data from here to the next tag (CDATA sections and comments within
    // it taken in or left out), entities decoded; false when *out grows longer than a cell's
    // text can be (the scanner has failed then) or the part ends.
    bool text(QByteArray *out)
    {
        for (;;) {
            const char *lt = static_cast<const char *>(std::memchr(p_, '<', size_t(end_ - p_)));
            const char *stop = lt ? lt : end_;
            if (!lt) { // an entity cut by the piece's end waits for the rest
                const char *tail = end_ - p_ > 12 ? end_ - 12 : p_;
                const char *amp = static_cast<const char *>(memrchr(tail, '&', size_t(end_ - tail)));
                if (amp && !std::memchr(amp, ';', size_t(end_ - amp)))
                    stop = amp;
            }
            decodeInto(out, QByteArrayView(p_, stop - p_));
            p_ = stop;
            if (out->size() > kMaxTextBytes)
                return tooLong();
            if (!lt) {
                if (!refill()) {
                    decodeInto(out, QByteArrayView(p_, end_ - p_));
                    p_ = end_;
                    return false;
                }
                continue;
            }
            ensure(9);
            if (startsWith("<![CDATA[")) {
                p_ += 9;
                for (;;) {
                    const qsizetype at = QByteArrayView(p_, end_ - p_).indexOf("]]>");
                    if (at >= 0) {
                        out->append(p_, at);
                        p_ += at + 3;
                        break;
                    }
                    const char *keep = end_ - p_ > 2 ? end_ - 2 : p_;
                    out->append(p_, keep - p_);
                    p_ = keep;
                    if (out->size() > kMaxTextBytes)
                        return tooLong();
                    if (!refill())
                        return fail("CDATA 没有结束");
                }
                if (out->size() > kMaxTextBytes)
                    return tooLong();
            } else if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return fail("注释没有结束");
            } else {
                return true;
            }
        }
    }

    // Skips the element whose start tag was just read, with everything inside it.
    bool skipElement(const Tag &start)
    {
        if (start.empty)
            return true;
        int depth = 1;
        Tag t;
        while (depth > 0 && next(&t))
            if (!t.empty)
                depth += t.closing ? -1 : 1;
        return depth == 0;
    }

    QString error() const { return error_; }
    bool textTooLong() const { return tooLong_; }
    int line() const { return int(lines_ + std::count(buf_.constData(), qMin(p_, end_), '\n')) + 1; }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // Drops what lies before p_ and appends the next piece; false at the end of the part or
    // on an error of the stream.
    bool refill()
    {
        if (done_)
            return false;
        const qsizetype consumed = p_ - buf_.constData();
        lines_ += std::count(buf_.constData(), p_, '\n');
        buf_.remove(0, consumed);
        const qsizetype kept = buf_.size();
        buf_.resize(kept + kPieceBytes);
        const qint64 got = in_->read(buf_.data() + kept, kPieceBytes);
        buf_.resize(kept + qMax<qint64>(got, 0));
        p_ = buf_.constData();
        end_ = p_ + buf_.size();
        if (got <= 0) {
            done_ = true;
            if (got < 0)
                fail(nullptr);
            return false;
        }
        return true;
    }
    // At least n bytes from p_ when the part has them.
    void ensure(qsizetype n)
    {
        while (end_ - p_ < n && refill()) {
        }
    }
    bool startsWith(const char *s) const
    {
        const size_t n = std::strlen(s);
        return size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }
    bool skipPast(const char *s)
    {
        const qsizetype n = qsizetype(std::strlen(s));
        for (;;) {
            const qsizetype at = QByteArrayView(p_, end_ - p_).indexOf(QByteArrayView(s, n));
            if (at >= 0) {
                p_ += at + n;
                return true;
            }
            if (end_ - p_ > n - 1)
                p_ = end_ - (n - 1); // the start of `s` may end this piece
            if (!refill()) {
                p_ = end_;
                return false;
            }
        }
    }
    bool fail(const char *why)
    {
        if (error_.isEmpty())
            error_ = why ? QString::fromUtf8(why) : in_->error();
        return false;
    }
    bool failWith(const QString &why)
    {
        if (error_.isEmpty())
            error_ = why;
        return false;
    }
    bool tooLong()
    {
        tooLong_ = true;
        return fail("文字过长");
    }
    static void decodeInto(QByteArray *out, QByteArrayView raw)
    {
        if (!raw.contains('&')) {
            out->append(raw);
            return;
        }
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const qsizetype semi = raw[i] == '&' ? raw.indexOf(';', i) : -1;
            if (semi < 0) {
                *out += raw[i];
                continue;
            }
            const QByteArrayView e = raw.sliced(i + 1, semi - i - 1);
            if (e == "lt") *out += '<';
            else if (e == "gt") *out += '>';
            else if (e == "amp") *out += '&';
            else if (e == "quot") *out += '"';
            else if (e == "apos") *out += '\'';
            else if (e.startsWith('#')) {
                bool ok = false;
                const uint code = e.startsWith("#x") ? e.sliced(2).toUInt(&ok, 16) : e.sliced(1).toUInt(&ok, 10);
                if (ok && code > 0 && code <= 0x10FFFF) {
                    const char32_t c = char32_t(code);
                    *out += QString::fromUcs4(&c, 1).toUtf8();
                }
            } else {
                out->append(raw.sliced(i, semi - i + 1)); // an entity of a DTD: left as written
            }
            i = semi;
        }
    }

    PartStream *in_;
    QByteArray buf_;
    const char *p_, *end_;
    qint64 lines_ = 0;
    int depth_ = 0;
    bool done_ = false, tooLong_ = false;
    QString error_;
};

} // namespace files::sheetread
