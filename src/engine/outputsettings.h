#pragma once

#include "obsheaders.h"

#include <QString>

// Settings of the "ffmpeg_output" for each recording format. Each builder returns
// a new settings object that the caller owns; w and h are the even scaled sizes.
namespace outputsettings {

OBSDataAutoRelease makeMP4Settings(const QString &basePath, uint32_t fps, uint32_t bitRate, uint32_t w, uint32_t h);
OBSDataAutoRelease makeAVISettings(const QString &basePath, uint32_t fps, uint32_t bitRate, uint32_t w, uint32_t h);
OBSDataAutoRelease makeFLVSettings(const QString &basePath, uint32_t fps, uint32_t bitRate, uint32_t w, uint32_t h);
OBSDataAutoRelease makeGIFSettings(const QString &basePath, uint32_t fps, uint32_t bitRate, uint32_t w, uint32_t h);
OBSDataAutoRelease makeMP3Settings(const QString &basePath);
OBSDataAutoRelease makeAACSettings(const QString &basePath);
OBSDataAutoRelease makeFLACSettings(const QString &basePath);

// The format whose settings a RecordFormat index gets: MP4 for any index outside 0 to 6.
int effectiveFormat(int format);

// The builder of that format; the size is made even first.
OBSDataAutoRelease makeSettings(int format, const QString &basePath, uint32_t srcWidth, uint32_t srcHeight,
                                uint32_t fps, uint32_t bitRate);

// srcWidth/srcHeight rounded up to the next even number.
uint32_t evenSize(uint32_t size);

} // namespace outputsettings
