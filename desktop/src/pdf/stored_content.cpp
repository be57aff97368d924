// Decodes plain Flate content with zlib directly, declining everything that is not a clean stream.
#include "pdf/stored_content.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string_view>

namespace quorvel::pdf_ocr {
namespace {

constexpr size_t kFirstGrowth = size_t{16} << 10;

class Inflater {
 public:
  Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Appends to `out`, growing it only when full and charging each growth before making it; true
  // only when the zlib stream ends and no input is left after it.
  bool inflate_into(std::string_view data, size_t bound, std::string& out, ReadingBudget& budget) {
    // avail_in is a uInt, so larger input cannot be handed over in one go.
    if (!ready_ || data.size() > UINT_MAX) return false;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    size_t written = out.size();
    for (;;) {
      if (written == out.size()) {
        if (out.size() >= bound) break;
        // Growth is the largest of 16 KiB, four times the input and the current size: a 1,000-byte
        // input grows an empty text to 16,384, then 32,768, then doubles.
        const size_t growth = std::max({kFirstGrowth, data.size() * 4, out.size()});
        // Capped at `bound`, and so that avail_out fits a uInt.
        const size_t grown = std::min({bound, out.size() + growth, written + size_t{UINT_MAX}});
        if (!budget.charge(grown - out.size())) break;
        out.resize(grown);
      }
      stream_.next_out = reinterpret_cast<Bytef*>(out.data() + written);
      stream_.avail_out = static_cast<uInt>(out.size() - written);
      const int status = inflate(&stream_, Z_NO_FLUSH);
      written = out.size() - stream_.avail_out;
      if (status == Z_STREAM_END) {
        out.resize(written);
        return stream_.avail_in == 0;
      }
      // Damaged data, or input used up before the end (zlib then makes no progress and says
      // Z_BUF_ERROR), ends as a failure.
      if (status != Z_OK) break;
    }
    out.resize(written);
    return false;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

bool join_stored_content(const std::vector<StoredContent>& streams, size_t bound, std::string& out,
                         ReadingBudget& budget) {
  bool any = false;
  for (const StoredContent& stream : streams) {
    // The line break comes before the bound check, so it counts against `bound`.
    if (any) out.push_back('\n');
    any = true;
    if (out.size() > bound) return false;
    if (!stream.deflated) {
      if (stream.bytes.size() > bound - out.size()) return false;
      out += stream.bytes;
      continue;
    }
    Inflater inflater;
    if (!inflater.inflate_into(stream.bytes, bound, out, budget)) return false;
  }
  return true;
}

}  // namespace quorvel::pdf_ocr
