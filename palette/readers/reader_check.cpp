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

bool SizeKnown(const PaletteFacts& facts) {
  return (facts.reached & PaletteFactBit(PaletteFact::kFileSize)) != 0 && facts.fileSize != kUnknownSize;
}

}  // namespace

// The models are pure functions of what they read: the file's first bytes,
// its size where it is known, and the record.
bool load::ModelViews::Kept(const PaletteFacts& facts) const {
  const ReaderViews& r = *readers_;
  const bool sizeKnown = SizeKnown(facts);
  return r.kept_ && r.sizeKnown_ == sizeKnown && (!sizeKnown || r.fileSize_ == facts.fileSize) &&
         r.headSize_ == facts.headSize && r.recordSize_ == record_.size() &&
         std::memcmp(r.head_, facts.head, facts.headSize) == 0 &&
         (record_.empty() || std::memcmp(r.record_, record_.data(), record_.size()) == 0);
}

void load::ModelViews::See(PaletteFacts& facts, bool passed) {
  ReaderViews& r = *readers_;
  r.changed_ = !Kept(facts);
  if (r.changed_) {
    const ReaderInput input{facts, record_};
    const std::span<const ReaderModel> models = PaletteReaderModels();
    r.misreadings_ = 0;
    for (std::size_t i = 0; i < models.size(); ++i) {
      r.views_[i] = models[i].see(input);
      if (Misreads(r.views_[i])) ++r.misreadings_;
    }
    r.kept_ = record_.size() <= sizeof r.record_;
    if (r.kept_) {
      r.sizeKnown_ = SizeKnown(facts);
      r.fileSize_ = facts.fileSize;
      r.headSize_ = facts.headSize;
      r.recordSize_ = record_.size();
      std::memcpy(r.head_, facts.head, facts.headSize);
      if (!record_.empty()) std::memcpy(r.record_, record_.data(), record_.size());
    }
  }
  if (passed && r.misreadings_ >= kMisreadingsWarned)
    facts.warnings |= PaletteWarningBit(PaletteWarning::kMisread);
}

bool CheckPaletteFile(const PaletteInput& input, PaletteStatus& status, PaletteFacts& facts,
                      ReaderViews& readers) noexcept {
  switch (input.What()) {
    case PaletteInput::Kind::kPath:
      if (input.Path() == nullptr) break;
      return CheckFile(InputFile(input.Path()), status, facts, load::ModelViews(readers));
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

}  // namespace tintwell
