#pragma once

// Wave sounds: TWave holds a RIFF WAVE sound in memory as its complete file image, reads and
// writes it, converts channels and sample sizes, relabels the rate and plays it. The free
// routines play a file, play one of the program's event sounds, stop playback and compute stereo
// gains from a horizontal position.
//
// The event sounds are the files "<name>.wav" of the program's "Sounds" folder (SoundsDir).
// Playback copies the samples, so a wave may be freed while it plays. A sound that cannot play
// is reported once; the same failure again is only logged.

#include "base/uTypes.h"

#include <array>
#include <bit>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little, "wave records are little-endian");

// Indexes of SoundNames.
enum TSoundName : U1 {
    snAsterisk,
    snClose,
    snHand,
    snDefault,
    snExclamation,
    snExit,
    snMaximize,
    snMenuCommand,
    snMenuPopup,
    snMinimize,
    snOpen,
    snGPFault,
    snQuestion,
    snRestoreDown,
    snRestoreUp,
    snStart
};

inline constexpr std::array<std::string_view, 16> SoundNames{
    "SystemAsterisk", "Close",      "SystemHand", ".Default", "SystemExclamation", "SystemExit",     "Maximize",
    "MenuCommand",    "MenuPopup",  "Minimize",   "Open",     "AppGPFault",        "SystemQuestion", "RestoreDown",
    "RestoreUp",      "SystemStart"};

using TId = std::array<char, 4>;

#pragma pack(push, 1)
struct TWaveRIFFHeader {
    TId GroupID;       // "RIFF"
    U4 BytesFollowing; // file size less 8
    TId RiffType;      // "WAVE"
};
struct TWaveChunk {
    TId ChunkId;
    U4 ChunkSize; // the body's size; an odd body is followed by a pad byte
};
struct TWaveFormatChunk {
    U2 FormatTag; // 1 PCM, 2 and 17 ADPCM, 6 A-law, 7 mu-law
    U2 Channels;
    U4 SampleRate;
    U4 BytesPerSecond;
    U2 BytesPerSample; // one frame over all channels
    U2 BitsPerSample;
};
// The header written in front of the samples of a created or converted wave.
struct TCompleteWave {
    TWaveRIFFHeader Head;
    TWaveChunk FormatChunk;
    TWaveFormatChunk Format;
    TWaveChunk DataChunk;
};
struct TBLR {
    U1 L, R;
};
struct TWLR {
    S2 L, R;
};
struct TDLR {
    S4 L, R;
};
union TWaveSample {
    U1 B;
    S2 W;
    S4 D;
    TBLR BLR;
    TWLR WLR;
    TDLR DLR;
};
#pragma pack(pop)
using PWaveSample = TWaveSample*;

static_assert(sizeof(TWaveRIFFHeader) == 12 && sizeof(TWaveChunk) == 8 && sizeof(TWaveFormatChunk) == 16 &&
              sizeof(TCompleteWave) == 44);

inline constexpr U4 CompleteWaveSize = sizeof(TCompleteWave);

class TWave {
public:
    // An empty wave: no format, no image.
    TWave();
    // PCM with the given format and no samples yet.
    TWave(U2 Channels, U2 BitsPerSample, U4 SampleRate);
    TWave(const TWave&) = delete;
    TWave& operator=(const TWave&) = delete;

    // When set before reading, only the format and the counts are read.
    bool WithoutData = false;

    U4 SampleCount() const { return FSampleCount; }
    // A new frame count: the image becomes the 44-byte header and the samples, the samples that
    // fit kept and new ones silent.
    void SetSampleCount(U4 Value);
    const TWaveFormatChunk& Format() const { return FFormat; }
    U4 PreDataSize() const { return FPreDataSize; }
    S8 DataBytes() const { return FDataBytes; }
    // The samples inside the image; nullptr when there is no image.
    U1* Data() { return FImage.empty() ? nullptr : FImage.data() + FPreDataSize; }
    const U1* Data() const { return FImage.empty() ? nullptr : FImage.data() + FPreDataSize; }
    const std::vector<U1>& Image() const { return FImage; }
    // Milliseconds, rounded to nearest.
    U4 Length() const;

    // Problems of the file are reported and reading goes on as far as the file allows; false
    // only when the file could not be opened.
    bool ReadFromFile(const TFileName& FileName);
    // The image as it is; a wave without one is written as a header without samples.
    bool WriteToFile(const TFileName& FileName) const;
    // Asynchronous; false (reported) when it cannot play.
    bool Play() const;

    // The sample of one channel of a frame (0..255 for 8 bits, signed otherwise); 0 outside the
    // data and for sizes other than 8, 16 and 32 bits.
    S4 Sample(U4 Index, U2 Channel) const;
    // The sample at a flat position over all channels.
    S4 Sample(U8 Index) const;
    // BitLength (1..31) bits of the data from BitIndex, lowest bit first; BitIndex moves on.
    U4 GetSample(U1 BitLength, U8& BitIndex) const;
    // Stores a 16-bit value at a byte offset of the sample data.
    void AddSample(U8 Offset, S2 Value);

    // Gains in 16.16 fixed point (65536 unity); 8 and 16 bits, 1 or 2 channels, else silence.
    std::unique_ptr<TWave> ConvertChannels(U2 NewChannels, S4 Left, S4 Right) const;
    // 8 and 16 bits either way, else silence.
    std::unique_ptr<TWave> ConvertBitsPerSample(U2 NewBitsPerSample) const;
    // A new label only: the samples play faster or slower.
    void ConvertSampleRate(U4 SampleRate);

private:
    void Clear();
    void WriteCompleteHeader();
    U4 FrameBytes() const;
    // Frames whose bytes are all in the data.
    U4 FramesPresent() const;
    void ExpandG711(bool ALaw);

    // Aligned, so its fields can be bound to references.
    alignas(4) TWaveFormatChunk FFormat{};
    U4 FSampleCount = 0;
    U4 FPreDataSize = 0;
    S8 FDataBytes = 0;
    // Where the format record lies in the image (0: not in it).
    U4 FFormatOffset = 0;
    std::vector<U1> FImage;
};

// Gains 0..65536 for a position X in an area of Width pixels: the left edge is all left.
void StereoGains(S4& Left, S4& Right, S4 X, S4 Width);

// The program's file of an event sound ("Sounds/<name>.wav"); empty when there is none.
void WinSoundFileName(int Index, TFileName& FileName);
void PlayWinSound(int Index);
// Plays a stored path asynchronously; an empty name plays nothing.
void PlayWaveFile(const TFileName& FileName);
void StopSound();

// The ITU-T G.711 expansion of one code to 16-bit PCM.
S2 ALawToLinear(U1 Code);
S2 MuLawToLinear(U1 Code);
