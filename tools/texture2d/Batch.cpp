#include "Batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "Json.h"
#include "Load.h"
#include "Report.h"
#include "texture2d/TextureFile.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What a worker made of one input, for the GL thread to upload.
struct Decoded {
    bool ready = false;
    bool textureFile = false;         // uploaded from the file on the GL thread
    std::optional<TextureFile> file;  // with --json: what a texture file says of itself
    // Empty for a texture file and for a picture that failed; upload tells the two apart by
    // textureFile.
    std::optional<Texture2D::ConvertedImage> converted;
    Error error;
    double ms = 0;
};

Decoded decode(const Options& o, const std::string& path) {
    const auto start = Clock::now();
    Decoded d;
    if (isTextureFile(path)) {
        d.textureFile = true;
        // Its shape decides the class it loads as; with --json it is reported too.
        d.file = readLayeredTextureFile(path);
    } else if (auto image = Image::fromFile(path, o.svgSize, &d.error)) {
        d.converted = Texture2D::convertImage(*image, o.orientation.value_or(image->orientation()),
                                              o.fit, o.format, textureOptions(o), &d.error);
    }
    d.ms = msSince(start);
    return d;
}

std::shared_ptr<Texture2D> upload(const Options& o, const std::string& path, Decoded& d,
                                  Error* error, std::shared_ptr<LayeredTexture>* layered) {
    if (d.textureFile) {
        if (o.format != kTexture2DPixelFormat_Automatic || o.fit || o.orientation) {
            *error = {ErrorKind::InvalidArgument,
                      path + " is a texture file: its layout and size are its own"};
            return nullptr;
        }
        // Absolute, so that a bare name is never taken for one of the bundle's resources.
        std::error_code ec;
        const std::string absolute = fs::absolute(path, ec).string();
        if (d.file && d.file->layered) {
            *layered =
                LayeredTexture::initWithTextureFile(ec ? path : absolute, textureOptions(o), error);
            return nullptr;
        }
        return Texture2D::initWithTextureFile(ec ? path : absolute, textureOptions(o), error);
    }
    if (!d.converted) {
        *error = d.error;
        return nullptr;
    }
    TextureOptions options = textureOptions(o);
    options.premultipliedAlpha = !o.straight;  // pictures are drawn premultiplied unless asked
    const auto& c = *d.converted;
    return Texture2D::initWithData(c.pixels.get(), c.pixelFormat, c.pixelsWide, c.pixelsHigh,
                                   c.contentSize, options, error);
}

// Decodes ahead of the uploads on a pool of threads, at most `window` inputs ahead so memory
// stays bounded however many inputs there are. As many decode at once as memory allows: a decode
// that runs out of memory is made again alone, once no other is under way, so every input that
// loads on its own loads in a batch too.
class DecodePool {
public:
    DecodePool(const Options& o, const std::vector<std::string>& paths)
        : options_(o), paths_(paths), results_(paths.size()) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const size_t threads = std::min<size_t>(cores, paths.size());
        window_ = std::max<size_t>(4 * threads, 8);
        // Under a tight memory limit a thread may not be made: the ones that were do the work,
        // and with none the GL thread decodes each input as it comes to it.
        try {
            for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }
    ~DecodePool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& t : workers_) t.join();
    }

    // Waits for input i's decode and takes it.
    Decoded take(size_t i) {
        if (workers_.empty()) return decode(options_, paths_[i]);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return results_[i].ready; });
        Decoded d = std::move(results_[i]);
        results_[i] = Decoded{};
        taken_ = i + 1;
        lock.unlock();
        changed_.notify_all();
        return d;
    }

private:
    // With the lock held, and given back while decoding.
    Decoded decodeLocked(std::unique_lock<std::mutex>& lock, size_t i) {
        ++decoding_;
        lock.unlock();
        Decoded d = decode(options_, paths_[i]);
        lock.lock();
        --decoding_;
        changed_.notify_all();
        return d;
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] {
                return stopping_ || (!alone_ && next_ < paths_.size() && next_ < taken_ + window_);
            });
            if (stopping_) return;
            const size_t i = next_++;
            Decoded d = decodeLocked(lock, i);
            if (d.error.kind == ErrorKind::OutOfMemory) {
                // Again, alone: the others finish what they began and start nothing new.
                changed_.wait(lock, [&] { return stopping_ || (!alone_ && decoding_ == 0); });
                if (stopping_) return;
                alone_ = true;
                d = decodeLocked(lock, i);
                alone_ = false;
            }
            d.ready = true;
            results_[i] = std::move(d);
            changed_.notify_all();
        }
    }

    const Options& options_;
    const std::vector<std::string>& paths_;
    std::vector<Decoded> results_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0, taken_ = 0, window_ = 8, decoding_ = 0;
    bool alone_ = false;  // one decode runs by itself
    bool stopping_ = false;
};

// Standard output, flushed; false when it refuses.
bool writeOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

}  // namespace

std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, bool* unlisted) {
    std::vector<std::string> out;
    for (const auto& input : inputs) {
        std::error_code ec;
        if (!fs::is_directory(input, ec)) {
            out.push_back(input);
            continue;
        }
        std::vector<std::string> files;
        for (fs::directory_iterator it(input, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) files.push_back(it->path().string());
        if (ec) {
            std::fprintf(stderr, "texture2d: cannot list %s: %s\n", shownPath(input).c_str(),
                         ec.message().c_str());
            *unlisted = true;
            continue;
        }
        std::sort(files.begin(), files.end());
        out.insert(out.end(), files.begin(), files.end());
    }
    return out;
}

std::string shownPath(const std::string& path) {
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out;
}

int runBatch(const Options& o) {
    bool unlisted = false;
    const std::vector<std::string> paths = expandInputs(o.inputs, &unlisted);
    // The report owns standard output, and each failure is the one line below: the library's own
    // lines would say it twice.
    const FailureSink previous = setFailureSink([](const std::string&) {});
    int status = unlisted ? 1 : 0;
    {
        DecodePool pool(o, paths);
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string& path = paths[i];
            Decoded d = pool.take(i);
            InputOutcome outcome;
            outcome.path = path;
            outcome.decodeMs = d.ms;
            const auto start = Clock::now();
            std::shared_ptr<LayeredTexture> layered;
            auto texture = upload(o, path, d, &outcome.error, &layered);
            outcome.uploadMs = msSince(start);
            outcome.texture = texture.get();
            outcome.layered = layered.get();
            if (d.file && o.json) outcome.file = &*d.file;
            if (d.converted) outcome.scale = d.converted->imageScale;
            if (!texture && !layered) status = 1;
            std::string text;
            if (o.json) {
                text = jsonLine(outcome);
            } else if (layered) {
                text = "input: " + shownPath(path) + "\n" + report(*layered);
            } else if (texture) {
                text = "input: " + shownPath(path) + "\n" + report(*texture);
            } else {
                // Most reasons name the path already.
                const std::string& why = outcome.error.message;
                const std::string line = why.rfind(path + ": ", 0) == 0 ? why : path + ": " + why;
                std::fprintf(stderr, "texture2d: %s\n", shownPath(line).c_str());
            }
            if (!writeOut(text)) {
                std::fprintf(stderr, "texture2d: cannot write the report\n");
                status = 1;
                break;
            }
        }
    }
    setFailureSink(previous);
    return status;
}

}  // namespace texture2d_tool
