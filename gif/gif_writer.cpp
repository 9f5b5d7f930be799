// The five writer operations on GifMaker, over GifEncoder.
#include "gif/gif_writer.h"

#include <new>

#include "gif/gif_encoder.h"

namespace framelark {

GifMaker::GifMaker() = default;
GifMaker::~GifMaker() = default;
bool GifMaker::HasPicture() const { return encoder_ != nullptr; }
int GifMaker::FrameCount() const { return encoder_ ? encoder_->frame_count() : 0; }
bool GifMaker::StoreFailed() const { return encoder_ && encoder_->store_failed(); }

void GifBegin(GifMaker& maker, const AnimationInfo& info) {
  maker.encoder_.reset();
  const int width = info.Width();
  const int height = info.Height();
  if (width <= 0 || height <= 0) return;
  maker.encoder_ =
      std::make_unique<GifEncoder>(width, height, info.comment != nullptr ? info.comment : "");
}

void GifRelease(GifMaker& maker) { maker.encoder_.reset(); }

void GifLeaveForNextStart(GifMaker& maker) {
  if (maker.encoder_) maker.encoder_->LeaveForNextStart();
  maker.encoder_.reset();
}

void GifReset(GifMaker& maker) {
  if (maker.encoder_) maker.encoder_->Reset();
}

namespace {

// Adds a frame through `add`. A frame that this machine's memory cannot
// encode is not stored, and the writer says so as for a full disk: the
// frames before it stay and can be saved.
template <typename Add>
void AddGuarded(GifEncoder* encoder, Add add) {
  if (encoder == nullptr) return;
  try {
    add(*encoder);
  } catch (const std::bad_alloc&) {
    encoder->MarkStoreFailed();
  }
}

}  // namespace

void GifAddFrame(GifMaker& maker, const FrameInfo& frame, int /*left_out*/, const Bytes& picture) {
  AddGuarded(maker.encoder_.get(), [&](GifEncoder& encoder) {
    encoder.AddBitmapFile(frame.Delay(), picture.data(), picture.size());
  });
}

void GifAddFrame(GifMaker& maker, const FrameInfo& frame, const PixelView& image) {
  AddGuarded(maker.encoder_.get(),
             [&](GifEncoder& encoder) { encoder.AddImage(frame.Delay(), image); });
}

void GifSetLastFrameDelay(GifMaker& maker, int delay) {
  if (maker.encoder_) maker.encoder_->SetLastDelay(delay);
}

void GifReleaseScratch(GifMaker& maker) {
  if (maker.encoder_) maker.encoder_->ReleaseScratch();
}

bool GifSave(GifMaker& maker, const std::string& utf8_path) {
  if (!maker.encoder_) return false;
  try {
    return maker.encoder_->Save(utf8_path);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace framelark
