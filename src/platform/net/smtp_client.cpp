/*
 * Composes a MIME mail as a queue of byte blocks and attachment files, and hands it to libcurl
 * piece by piece through a read callback while the SMTP dialogue runs. sendMail checks the
 * addresses and files first, queues the parts in the order they go on the wire, then performs the
 * transfer on one handle. The callback and sendMail share one state object holding the queue, the
 * transcript of server replies and the login flags. The transcript decides before the first byte
 * whether a login was offered, and after an error whether a recipient was refused.
 */
#include "smtp_client.h"

#include "curl_util.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace net {

namespace {

// Header values never carry a line break: no header of our own can be injected.
QString oneLine(const QString &text)
{
    QString out = text;
    // Each break character becomes its own blank, so "a\r\nb" turns into "a", two blanks and "b".
    out.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out.trimmed();
}

// True for text that may stand in a header as it is: printable ASCII only, the empty text
// included. "=?" is excluded because a reader would take it for the start of an encoded word.
bool isPlainAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return !text.contains(QLatin1String("=?"));
}

// Base64 in lines of 76 characters, each ended by CRLF.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Two extra bytes for each full line, and two more for the CRLF of a shorter last line.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

QByteArray percentEncoded(const QString &text) { return QUrl::toPercentEncoding(text); }

// The parameters naming an attachment: a quoted ASCII name, or for other names encoded
// words (read by most mail programs) and the RFC 2231 form (the standard one).
QByteArray nameParameters(const QString &param, const QString &name)
{
    const QString clean = oneLine(name);
    if (isPlainAscii(clean) && !clean.contains(QLatin1Char('"')) && !clean.contains(QLatin1Char('\\')))
        return "; " + param.toLatin1() + "=\"" + clean.toLatin1() + "\"";
    return "; " + param.toLatin1() + "=\"" + encodedWords(clean).toLatin1() + "\"; " + param.toLatin1()
           + "*=UTF-8''" + percentEncoded(clean);
}

// The message as a sequence of byte blocks and files; files are encoded while libcurl
// reads, one piece at a time, so an attachment is never held whole in memory.
class MessageSource
{
public:
    // Blocks and files leave in the order they were added. An empty path marks a byte block, so a
    // file segment needs a non-empty path.
    void addBytes(const QByteArray &bytes) { segments_.append({bytes, QString()}); }
    void addFile(const QString &path) { segments_.append({QByteArray(), path}); }
    QString error() const { return error_; }

    // Fills up to `max` bytes; 0 at the end; -1 on a read failure.
    qint64 read(char *buffer, qint64 max)
    {
        // One call may span several pieces: when pending_ is used up, refill supplies the next one
        // and copying goes on. If refill fails, bytes already copied in this call are given up and
        // -1 is returned, so a truncated attachment is not passed off as a complete one.
        qint64 done = 0;
        while (done < max) {
            if (pendingPos_ == pending_.size()) {
                pending_.clear();
                pendingPos_ = 0;
                if (!refill())
                    return error_.isEmpty() ? done : -1;
                continue;
            }
            const qint64 n = std::min(max - done, qint64(pending_.size() - pendingPos_));
            memcpy(buffer + done, pending_.constData() + pendingPos_, size_t(n));
            pendingPos_ += n;
            done += n;
        }
        return done;
    }

private:
    struct Segment
    {
        QByteArray bytes;
        QString file;
    };

    // Puts the next piece into pending_; false at the end or on failure (error_ set).
    bool refill()
    {
        // Returns true only with a non-empty pending_; empty blocks and finished files are stepped
        // over here.
        while (index_ < segments_.size()) {
            const Segment &s = segments_[index_];
            if (s.file.isEmpty()) {
                ++index_;
                if (s.bytes.isEmpty())
                    continue;
                pending_ = s.bytes;
                return true;
            }
            // Opened when its turn comes and kept across calls until its end, so at most one
            // attachment is open at a time while streaming.
            if (!file_) {
                file_ = std::make_unique<QFile>(s.file);
                if (!file_->open(QIODevice::ReadOnly)) {
                    error_ = QStringLiteral("cannot read ") + s.file + QStringLiteral(": ") + file_->errorString();
                    return false;
                }
            }
            // A multiple of 57 bytes makes whole base64 lines of 76 characters.
            const QByteArray chunk = file_->read(57 * 1024);
            // QFile gives an empty array both at the end and on an error; only the end may move on
            // to the next segment.
            if (chunk.isEmpty()) {
                if (!file_->atEnd() || file_->error() != QFileDevice::NoError) {
                    error_ = QStringLiteral("cannot read ") + s.file + QStringLiteral(": ") + file_->errorString();
                    return false;
                }
                file_.reset();
                ++index_;
                continue;
            }
            // A full chunk of 58368 bytes becomes 1024 lines of 78 bytes with their CRLF, 79872
            // bytes in all, which is the most pending_ holds for a file.
            pending_ = base64Lines(chunk);
            return true;
        }
        return false;
    }

    QList<Segment> segments_;
    qsizetype index_ = 0;
    std::unique_ptr<QFile> file_;
    QByteArray pending_;
    qsizetype pendingPos_ = 0;
    QString error_;
};

// The state behind the libcurl callbacks, which keep pointers into it. It must stay in place until
// curl_easy_perform has returned.
struct Sending
{
    MessageSource source;
    Transcript transcript;
    bool needLogin = false;
    bool started = false;
    bool noLoginOffered = false;
};

// Whether the capabilities of the last EHLO offered a login.
bool loginOffered(const Transcript &t)
{
    // Matches "250-AUTH PLAIN LOGIN" as well as the form "250-AUTH=LOGIN", in either case of
    // letters.
    static const QRegularExpression authLine(QStringLiteral("^250[- ]AUTH[ =]"), QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : t.repliesTo(QStringLiteral("EHLO")))
        if (authLine.match(line).hasMatch())
            return true;
    return false;
}

// Read callback: a count of 0 ends the message, and CURL_READFUNC_ABORT makes the transfer end
// with CURLE_ABORTED_BY_CALLBACK. The login check runs on the first call only.
size_t readMessage(char *buffer, size_t size, size_t count, void *target)
{
    auto *s = static_cast<Sending *>(target);
    if (!s->started) {
        s->started = true;
        // libcurl goes on without a login when the server offers none; with credentials set
        // that would send the mail unauthenticated, so it is stopped before its first byte.
        if (s->needLogin && !loginOffered(s->transcript)) {
            s->noLoginOffered = true;
            return CURL_READFUNC_ABORT;
        }
    }
    const qint64 n = s->source.read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

QByteArray buildHeader(const MailMessage &m, const QStringList &to, const QByteArray &boundary)
{
    QByteArray h;
    const QString from = oneLine(m.fromAddress);
    const QString name = oneLine(m.fromName);
    // The display name is one word: readers of address headers differ on blanks between words.
    const QString shownName = isPlainAscii(name) ? QStringLiteral("\"") + QString(name).remove('"').remove('\\') + "\""
                                                 : QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(name.toUtf8().toBase64()) + "?=";
    h += "From: " + (name.isEmpty() ? from.toUtf8() : shownName.toUtf8() + " <" + from.toUtf8() + ">") + "\r\n";
    h += "To: " + to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    h += "Subject: " + encodedWords(oneLine(m.subject)).toUtf8() + "\r\n";
    h += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    const QString domain = from.contains('@') ? from.section('@', -1) : QStringLiteral("localhost");
    h += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" + domain.toUtf8() + ">\r\n";
    h += "MIME-Version: 1.0\r\n";
    // With a boundary the blank line closes the message header here. Without one it stays open on
    // purpose: the headers of textPart follow directly and belong to the message itself.
    if (!boundary.isEmpty())
        h += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    return h;
}

QByteArray textPart(const QString &body)
{
    QString text = body;
    // CRLF is first reduced to LF, so that "a\r\nb\nc" becomes "a\r\nb\r\nc"; replacing LF alone
    // would double the CR of the first break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + base64Lines(text.toUtf8());
}

} // namespace

QStringList mailAddresses(const QString &list)
{
    QStringList out;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &entry : list.split(separators)) {
        QString addr = entry.trimmed();
        const qsizetype open = addr.lastIndexOf(QLatin1Char('<'));
        if (open >= 0) {
            const qsizetype close = addr.indexOf(QLatin1Char('>'), open);
            addr = addr.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
        }
        addr = oneLine(addr);
        if (!addr.isEmpty())
            out << addr;
    }
    return out;
}

QString encodedWords(const QString &text)
{
    if (isPlainAscii(text))
        return text;
    // 45 bytes of UTF-8 give 60 base64 characters: with "=?UTF-8?B?" and "?=" 72 in all.
    QStringList words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is converted as a unit, since its halves have no UTF-8 of their own and
        // each encoded word must hold whole characters.
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray piece = text.mid(i, len).toUtf8();
        // The word is closed before a piece that would not fit. With characters of 3 bytes, 15
        // fill a word exactly and the 16th starts the next one.
        if (chunk.size() + piece.size() > 45) {
            words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
            chunk.clear();
        }
        chunk += piece;
        i += len;
    }
    if (!chunk.isEmpty())
        words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
    // Mail readers drop the blank between neighbouring encoded words, so it does not show up in
    // the decoded text.
    return words.join(QLatin1Char(' '));
}

namespace {

// A refused RCPT ends the sending with a send error; its reply tells it apart.
TransferFailure mailFailureOf(CURLcode rc, const Transcript &transcript)
{
    const QStringList rcpt = transcript.repliesTo(QStringLiteral("RCPT"));
    // Only the general kind is refined; a more specific one from failureOf stands. A last RCPT
    // reply such as "550 ..." gives Refused, while "250 ..." leaves Other.
    if (failureOf(rc) == TransferFailure::Other && !rcpt.isEmpty() && !rcpt.last().startsWith(QLatin1Char('2')))
        return TransferFailure::Refused;
    return failureOf(rc);
}

} // namespace

bool sendMail(const SmtpAccount &account, const MailMessage &message, QString *error, TransferFailure *failure)
{
    TransferFailure kind = TransferFailure::Other;
    // kind is captured by reference, so it has to be set before fail is called. Both out pointers
    // may be null, and the password is masked in whatever text goes out.
    auto fail = [&](const QString &text) {
        if (error)
            *error = maskSecret(text, account.password);
        if (failure)
            *failure = kind;
        return false;
    };
    const QStringList to = mailAddresses(message.recipients);
    if (to.isEmpty())
        return fail(QStringLiteral("no recipient address"));
    if (oneLine(message.fromAddress).isEmpty())
        return fail(QStringLiteral("no sender address"));
    // Opening each file once reports an unreadable one before any connection is made. The files
    // are opened again while streaming, so a later failure is still handled after the transfer.
    for (const MailAttachment &a : message.attachments) {
        QFile f(a.path);
        if (!f.open(QIODevice::ReadOnly)) {
            kind = TransferFailure::LocalFile;
            return fail(QStringLiteral("cannot read ") + a.path + QStringLiteral(": ") + f.errorString());
        }
    }

    Sending sending;
    sending.needLogin = !account.user.isEmpty();
    // An empty boundary stands for a mail without attachments. The underscores cannot occur in
    // base64 text, so no encoded line can be mistaken for a delimiter.
    const QByteArray boundary = message.attachments.isEmpty()
                                    ? QByteArray()
                                    : "=_part_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    MessageSource &src = sending.source;
    src.addBytes(buildHeader(message, to, boundary));
    if (boundary.isEmpty()) {
        src.addBytes(textPart(message.body));
    } else {
        src.addBytes("--" + boundary + "\r\n" + textPart(message.body));
        for (const MailAttachment &a : message.attachments) {
            src.addBytes("--" + boundary + "\r\nContent-Type: application/octet-stream" + nameParameters("name", a.name)
                         + "\r\nContent-Disposition: attachment" + nameParameters("filename", a.name)
                         + "\r\nContent-Transfer-Encoding: base64\r\n\r\n");
            src.addFile(a.path);
        }
        // The two trailing hyphens mark the last delimiter. It starts on a fresh line because
        // base64Lines ends with CRLF, and for an empty file the blank line after the part's
        // headers does the same.
        src.addBytes("--" + boundary + "--\r\n");
    }

    CurlEasy curl = newCurlEasy();
    if (!curl)
        return fail(QStringLiteral("cannot create a mail client"));
    QStringList bracketed;
    for (const QString &addr : to)
        bracketed << QLatin1Char('<') + addr + QLatin1Char('>');
    // libcurl keeps only a pointer to this list, so it has to live until the transfer is over.
    CurlSlist rcpt;
    if (!appendToSlist(rcpt, bracketed))
        return fail(QStringLiteral("out of memory"));

    CURL *h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const bool implicitTls = account.port == 465;
    const QByteArray url = QStringLiteral("%1://%2:%3/")
                               .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), account.host,
                                    QString::number(account.port))
                               .toUtf8();
    const QByteArray user = account.user.toUtf8();
    const QByteArray password = account.password.toUtf8();
    const QByteArray from = "<" + oneLine(message.fromAddress).toUtf8() + ">";
    setBaseOptions(h, url, "smtp,smtps", errorBuffer);
    if (!user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY)); // STARTTLS whenever offered
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
    // Makes libcurl send a mail with its data taken from the read callback.
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(h, CURLOPT_READDATA, &sending);
    setReplyTimeouts(h, account.connectTimeoutMs, account.responseTimeoutMs);
    // Has to be in place before the transfer, because readMessage consults the transcript while it
    // runs.
    recordTranscript(h, &sending.transcript);

    const CURLcode rc = curl_easy_perform(h);
    // Tested ahead of the return code: a missing login and an unreadable file both abort through
    // the callback, and only these flags and texts tell them apart.
    if (sending.noLoginOffered) {
        kind = TransferFailure::NoLogin;
        return fail(QStringLiteral("the server offers no login; the mail was not sent"));
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && !src.error().isEmpty()) {
        kind = TransferFailure::LocalFile;
        return fail(src.error());
    }
    if (rc != CURLE_OK) {
        kind = mailFailureOf(rc, sending.transcript);
        return fail(failureText(rc, errorBuffer, sending.transcript.lastReply(), account.password));
    }
    if (error)
        error->clear();
    if (failure)
        *failure = TransferFailure::None;
    return true;
}

} // namespace net
