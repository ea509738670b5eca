// The media library's stage for a media player's face (see media_engine.h).
#pragma once

#include "media_engine.h"

namespace rt::detail {

MediaStage* create_media_stage(QWidget* face, bool stretch_to_fit, MediaStageEvents events);

} // namespace rt::detail
