// The check that also says what each program shows of the file: the
// load's own steps, with the reader models run at its end on the record it
// read. A translation unit of its own, so that a program that only loads
// palettes (tintwell itself) links none of it, nor the models.
#include <tintwell/palette_readers.h>

#include <cstring>

#include "palette_file.h"
#include "palette_load.h"

namespace tintwell {
namespace {

bool Unreadable(PaletteStatus& status) {
  status = {PaletteError::kUnreadable, 0};
  return false;
}

// The file's size, or kUnknownSize where the check did not learn it.
std::uint64_t KnownSize(const PaletteFacts& facts) {
  return (facts.reached & PaletteFactBit(PaletteFact::kFileSize)) != 0 ? facts.fileSize : kUnknownSize;
}

}  // namespace

// The models are pure functions of what they read: the file's first bytes,
// its size where it is known, and the record. Asked of every file checked,
// and most often of copies of one palette, so the bytes are compared only
// where every size is the same, and a RIFF file's head of 20 bytes inline.
inline bool load::ModelViews::Kept(const PaletteFacts& facts) const {
  const ReaderViews& r = *readers_;
  if (!r.kept_ || r.recordSize_ != record_.size() || r.headSize_ != facts.headSize ||
      r.fileSize_ != KnownSize(facts))
    return false;
  if (facts.headSize == kFileHeaderSize) {
    std::uint64_t kept[2];
    std::uint64_t now[2];
    std::uint32_t keptLast = 0;
    std::uint32_t nowLast = 0;
    std::memcpy(kept, r.head_, sizeof kept);
    std::memcpy(now, facts.head, sizeof now);
    std::memcpy(&keptLast, r.head_ + sizeof kept, sizeof keptLast);
    std::memcpy(&nowLast, facts.head + sizeof now, sizeof nowLast);
    if (((kept[0] ^ now[0]) | (kept[1] ^ now[1]) | (keptLast ^ nowLast)) != 0) return false;
  } else if (std::memcmp(r.head_, facts.head, facts.headSize) != 0) {
    return false;
  }
  return record_.empty() || std::memcmp(r.record_, record_.data(), record_.size()) == 0;
}

load::ModelViews::ModelViews(ReaderViews& readers) noexcept : see_(&SeeNow), readers_(&readers) {}

void load::ModelViews::SeeNow(ModelViews& views, PaletteFacts& facts, bool passed) {
  ReaderViews& r = *views.readers_;
  r.changed_ = !views.Kept(facts);
  if (r.changed_) [[unlikely]]
    views.Run(facts);
  if (passed && r.misreadings_ >= kMisreadingsWarned)
    facts.warnings |= PaletteWarningBit(PaletteWarning::kMisread);
}

void load::ModelViews::Run(const PaletteFacts& facts) {
  ReaderViews& r = *readers_;
  const ByteSpan record = record_;
  const ReaderInput input{facts, record};
  const std::span<const ReaderModel> models = PaletteReaderModels();
  r.misreadings_ = 0;
  for (std::size_t i = 0; i < models.size(); ++i) {
    r.views_[i] = models[i].see(input);
    if (Misreads(r.views_[i])) ++r.misreadings_;
  }
  r.kept_ = record.size() <= sizeof r.record_;
  if (r.kept_) {
    r.fileSize_ = KnownSize(facts);
    r.headSize_ = facts.headSize;
    r.recordSize_ = record.size();
    std::memcpy(r.head_, facts.head, facts.headSize);
    if (!record.empty()) std::memcpy(r.record_, record.data(), record.size());
  }
}

namespace {

// Every input but a path, which is the most often checked: apart, so that
// the path's check is a call and no more.
[[gnu::noinline]] bool CheckOtherInput(const PaletteInput& input, PaletteStatus& status, PaletteFacts& facts,
                                       ReaderViews& readers) noexcept {
  switch (input.What()) {
    case PaletteInput::Kind::kPath:
      break;
    case PaletteInput::Kind::kInFolder:
      return CheckFile(InputFile(*input.Folder(), input.Path()), status, facts, load::ModelViews(readers));
    case PaletteInput::Kind::kWidePath:
#if defined(_WIN32)
      return CheckFile(InputFile(input.WidePath()), status, facts, load::ModelViews(readers));
#else
      break;
#endif
    case PaletteInput::Kind::kReader: {
      ReaderSource source(*input.Reader());
      return load::LoadFrom(source, status, &facts, nullptr, load::ModelViews(readers));
    }
  }
  load::ClearFacts(facts);
  load::ModelViews(readers).See(facts, false);
  return Unreadable(status);
}

}  // namespace

bool CheckPaletteFile(const PaletteInput& input, PaletteStatus& status, PaletteFacts& facts,
                      ReaderViews& readers) noexcept {
  if (input.What() == PaletteInput::Kind::kPath && input.Path() != nullptr)
    return CheckInputFile(input.Path(), status, facts, readers, load::ModelViews::Seer());
  return CheckOtherInput(input, status, facts, readers);
}

}  // namespace tintwell
