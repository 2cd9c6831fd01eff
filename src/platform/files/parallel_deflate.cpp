/*
 * Feeds libzip a raw deflate stream made from one file by up to eight worker threads. libzip
 * drives it through callback and command: opening starts the workers, each read tops up a window
 * of pieces, waits for the next one in file order and copies its output, closing joins the workers
 * and freeing deletes the object. The calling thread alone reads the file and moves the positions
 * and totals; while workers run, the queue, the map of pieces, the stop flag and the done flags
 * are shared under one mutex. Checksum and compressed size are reported only after the last piece.
 */
#include "parallel_deflate.h"

#include <QFile>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace files {

namespace {

constexpr size_t kPiece = 1 << 20;   // input bytes per piece
constexpr size_t kDictionary = 32768; // deflate's window

// Used without the mutex by one side at a time: feed until it is queued, one worker until done is
// set, read after that.
struct Piece
{
    std::vector<unsigned char> in;   // the piece's bytes
    std::vector<unsigned char> dict; // the last window of the piece before it
    std::vector<unsigned char> out;  // its deflate output
    uLong crc = 0;
    // Kept because `in` is freed after deflating, while crc32_combine still needs the length.
    size_t inSize = 0;
    bool last = false;
    bool done = false;
    bool failed = false;
};

class ParallelDeflate
{
public:
    ParallelDeflate(QString path, int level) : path_(std::move(path)), level_(level) {}
    ~ParallelDeflate() { stop(); }

    zip_int64_t command(void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            return open() ? 0 : -1;
        case ZIP_SOURCE_READ:
            return read(static_cast<unsigned char *>(data), len);
        case ZIP_SOURCE_CLOSE:
            stop();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
            st->size = zip_uint64_t(size_);
            st->comp_method = ZIP_CM_DEFLATE;
            // These totals outlive stop(), so they can be asked for after closing too; open()
            // resets them.
            if (finished_) { // asked again once everything was read
                st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
                st->crc = zip_uint32_t(crc_);
                st->comp_size = compSize_;
            }
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, len);
        case ZIP_SOURCE_FREE:
            // The object must come from new, and nothing may touch it after this.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    bool prepare(QString *error)
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno)) + " (" + path_ + ")";
            return false;
        }
        // Fixed here, before libzip asks for it; feed also needs it to tell the last piece.
        size_ = ::lseek(fd, 0, SEEK_END);
        ::close(fd);
        zip_error_init(&error_);
        return size_ >= 0;
    }

private:
    bool open()
    {
        // The workers of an earlier pass must be gone before the state below is reset without the
        // mutex.
        stop();
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            zip_error_set(&error_, ZIP_ER_OPEN, errno);
            return false;
        }
        nextRead_ = nextOut_ = 0;
        readAll_ = finished_ = stopping_ = false;
        crc_ = crc32(0, nullptr, 0);
        compSize_ = 0;
        pending_.clear();
        pieces_.clear();
        outPos_ = 0;
        prevTail_.clear();
        const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        const unsigned n = std::min(hw, 8u);
        // With 8 threads that is 24 pieces, at most about 24 MiB of input under way.
        window_ = size_t(n) * 3;
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] { work(); });
        return true;
    }

    // Ends the workers and closes the file; it can be repeated. A worker first finishes the piece
    // it is on, while queued pieces are dropped.
    void stop()
    {
        {
            // Set under the mutex: a worker between checking its condition and going to sleep
            // would otherwise miss the wake-up, and join would hang.
            std::lock_guard<std::mutex> l(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (std::thread &t : threads_)
            t.join();
        threads_.clear();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Reads further pieces until `window_` of them are under way or the file ends.
    bool feed()
    {
        while (!readAll_) {
            {
                // Finished pieces not yet read out count too, so a slow reader cannot make memory
                // grow.
                std::lock_guard<std::mutex> l(m_);
                if (pieces_.size() >= window_)
                    return true;
            }
            auto p = std::make_unique<Piece>();
            p->in.resize(kPiece);
            size_t got = 0;
            // A read may return less than asked, and a piece left short in mid-file would be taken
            // for the last one.
            while (got < kPiece) {
                const ssize_t r = ::read(fd_, p->in.data() + got, kPiece - got);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0) {
                    zip_error_set(&error_, ZIP_ER_READ, errno);
                    return false;
                }
                if (r == 0)
                    break;
                got += size_t(r);
            }
            p->in.resize(got);
            // The size test lets a file of exactly 3 MiB end with piece 2 (3 × 1 MiB >= size),
            // with no empty piece after it. An empty file gives one empty last piece, which still
            // closes the stream.
            p->last = got < kPiece || qint64(nextRead_ + 1) * qint64(kPiece) >= size_;
            readAll_ = p->last;
            // The dictionary is input, not output, so a piece need not wait until the one before
            // it is deflated.
            p->dict = prevTail_;
            const size_t keep = std::min(kDictionary, got);
            prevTail_.assign(p->in.end() - long(keep), p->in.end());
            std::lock_guard<std::mutex> l(m_);
            pending_.push_back(nextRead_);
            pieces_.emplace(nextRead_, std::move(p));
            ++nextRead_;
            // Waking one is enough: only workers can be asleep now, as the thread that waits for
            // done is the one running this.
            cv_.notify_one();
        }
        return true;
    }

    void work()
    {
        for (;;) {
            Piece *p = nullptr;
            {
                std::unique_lock<std::mutex> l(m_);
                cv_.wait(l, [this] { return stopping_ || !pending_.empty(); });
                if (stopping_)
                    return;
                // The pointer stays good after unlocking: map entries own their pieces by pointer,
                // and read erases one only once it is done.
                p = pieces_.at(pending_.front()).get();
                pending_.pop_front();
            }
            deflatePiece(*p);
            {
                std::lock_guard<std::mutex> l(m_);
                p->done = true;
            }
            // Workers and reader sleep on the same condition, so waking just one could rouse a
            // worker and leave the reader asleep.
            cv_.notify_all();
        }
    }

    void deflatePiece(Piece &p)
    {
        p.inSize = p.in.size();
        p.crc = crc32(crc32(0, nullptr, 0), p.in.data(), uInt(p.in.size()));
        z_stream z{};
        // Negative window bits give raw deflate: a zlib header and trailer around each piece would
        // keep the outputs from joining into one stream.
        if (deflateInit2(&z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            p.failed = true;
            return;
        }
        if (!p.dict.empty())
            deflateSetDictionary(&z, p.dict.data(), uInt(p.dict.size()));
        // The extra bytes leave room for the empty block that a sync flush adds.
        p.out.resize(deflateBound(&z, uLong(p.in.size())) + 16);
        z.next_in = p.in.data();
        z.avail_in = uInt(p.in.size());
        z.next_out = p.out.data();
        z.avail_out = uInt(p.out.size());
        // A piece ends on a byte boundary without closing the stream; the last one closes it.
        const int rc = deflate(&z, p.last ? Z_FINISH : Z_SYNC_FLUSH);
        p.failed = p.last ? rc != Z_STREAM_END : (rc != Z_OK || z.avail_in != 0);
        p.out.resize(z.total_out);
        deflateEnd(&z);
        p.in.clear();
        p.in.shrink_to_fit();
    }

    zip_int64_t read(unsigned char *data, zip_uint64_t len)
    {
        if (finished_)
            return 0;
        zip_uint64_t copied = 0;
        while (copied < len) {
            // Called on every round, so each piece erased below makes room for another to start.
            if (!feed())
                return -1;
            std::unique_lock<std::mutex> l(m_);
            auto it = pieces_.find(nextOut_);
            if (it == pieces_.end()) { // nothing left
                finished_ = true;
                break;
            }
            Piece *p = it->second.get();
            cv_.wait(l, [p] { return p->done; });
            if (p->failed) {
                zip_error_set(&error_, ZIP_ER_ZLIB, 0);
                return -1;
            }
            // Copying runs unlocked so that workers can go on; a done piece is no longer written,
            // and only this thread erases from the map.
            l.unlock();
            const size_t n = std::min<size_t>(size_t(len - copied), p->out.size() - outPos_);
            std::memcpy(data + copied, p->out.data() + outPos_, n);
            copied += n;
            outPos_ += n;
            if (outPos_ == p->out.size()) {
                // Joins the checksums in file order from the piece's length, without going over
                // its bytes again.
                crc_ = crc32_combine(crc_, p->crc, z_off_t(p->inSize));
                compSize_ += p->out.size();
                const bool last = p->last;
                l.lock();
                pieces_.erase(it);
                ++nextOut_;
                l.unlock();
                outPos_ = 0;
                if (last) {
                    finished_ = true;
                    break;
                }
            }
        }
        return zip_int64_t(copied);
    }

    QString path_;
    int level_;
    qint64 size_ = 0;
    int fd_ = -1;
    zip_error_t error_{};
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::thread> threads_;
    std::deque<quint64> pending_;
    std::map<quint64, std::unique_ptr<Piece>> pieces_;
    std::vector<unsigned char> prevTail_;
    size_t window_ = 8;
    quint64 nextRead_ = 0, nextOut_ = 0;
    size_t outPos_ = 0;
    bool readAll_ = false, finished_ = false, stopping_ = false;
    uLong crc_ = 0;
    zip_uint64_t compSize_ = 0;
};

zip_int64_t callback(void *ud, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    return static_cast<ParallelDeflate *>(ud)->command(data, len, cmd);
}

} // namespace

zip_source *parallelDeflateSource(zip *za, const QString &path, int level, QString *error)
{
    auto *pd = new ParallelDeflate(path, level);
    if (!pd->prepare(error)) {
        delete pd;
        return nullptr;
    }
    zip_source_t *src = zip_source_function(za, callback, pd);
    if (!src) {
        *error = QString::fromLocal8Bit(zip_strerror(za));
        // libzip owns the object only once the source is made; from then on ZIP_SOURCE_FREE
        // deletes it.
        delete pd;
    }
    return src;
}

} // namespace files
