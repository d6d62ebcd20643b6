#pragma once

// Pellux, the cut-out engine: the one header that its users include. See docs/engine-interface.md.
//
// Calls are made one at a time, for all contexts together; only PxScaleImage, PxImageQuality and
// PxGetVersion may run beside another. No exception leaves an entry. Pixels and masks stay in the
// caller's memory and are never copied. Coordinates are those of the root session's image.
//
// Besides the codes that it names, an entry answers PxBadStatusImage, PxBadSession, PxBadContext and
// PxFaulted for its handles, in this order of precedence; PxRefused for a null pointer that it needs or
// an impossible image; and PxUnexpectedFailure.

#include <cstdint>

// ---- Codes and bits ---------------------------------------------------------------------------------

/// What an entry answers.
enum PxStatus : int {
    PxOk = 0,
    PxRefused = 1,           ///< A wrong argument, or nothing to work on. Nothing changed.
    PxCancelled = 2,         ///< The progress callback asked to stop. An edit has been taken back.
    PxOutOfMemory = 3,       ///< An edit has been taken back; the context stays usable.
    PxUnexpectedFailure = 4, ///< The context is now faulted.
    PxFaulted = 5,           ///< The context was faulted earlier. Nothing was done.
    PxBadSession = 6,        ///< Not a live session.
    PxBadContext = 7,        ///< Not a live context.
    PxFatalOutOfMemory = 8,  ///< The session could not be restored; the context is now faulted.
    PxBadStatusImage = 9,    ///< Not a live status image, or one that does not cover the session.
    PxNotAnalysed = 10,      ///< The operation needs a segmentation that is not there.
};

/// The layout of a pixel. Colour pixels have three channels in any order, then alpha.
enum PxPixelType : int {
    PxPixelByte = 0,     ///< One byte: a status or a mask.
    PxPixelColour8 = 1,  ///< Four 8-bit channels.
    PxPixelColour16 = 2, ///< Four 16-bit channels, 0..65535.
    PxPixelColour15 = 3, ///< Four 16-bit channels, 0..32768.
};

/// The size of a pixel; 0 for a number that is no PxPixelType.
constexpr int PxBytesPerPixel(int pixelType)
{
    switch (pixelType) {
    case PxPixelByte:
        return 1;
    case PxPixelColour8:
        return 4;
    case PxPixelColour16:
    case PxPixelColour15:
        return 8;
    default:
        return 0;
    }
}

/// What the user has said about a pixel: one class bit and any qualifiers. Also a set of such bits.
using PxPixelStatus = std::uint8_t;

inline constexpr PxPixelStatus PxStOutside = 0x00;    ///< Not part of the image (or of the patch).
inline constexpr PxPixelStatus PxStUnassigned = 0x01; ///< Class: not decided.
inline constexpr PxPixelStatus PxStForeground = 0x02; ///< Class: Keep.
inline constexpr PxPixelStatus PxStBackground = 0x04; ///< Class: Delete.
inline constexpr PxPixelStatus PxStComplex = 0x08;    ///< Class: Blend.
inline constexpr PxPixelStatus PxStForcedEdge = 0x10; ///< Qualifier: under a forced edge.
inline constexpr PxPixelStatus PxStProtected = 0x20;  ///< Qualifier: in a protected patch.
/// Mark: finished. The caller may set it just before PxGenerateMask on pixels whose output it has kept.
inline constexpr PxPixelStatus PxStDoneMark = 0x40;
/// Mark: in the region being blended. Never seen outside PxGenerateMask.
inline constexpr PxPixelStatus PxStRegionMark = 0x80;

inline constexpr PxPixelStatus PxStAssigned = PxStForeground | PxStBackground | PxStComplex;
inline constexpr PxPixelStatus PxStClasses = PxStUnassigned | PxStAssigned;
inline constexpr PxPixelStatus PxStQualifiers = PxStForcedEdge | PxStProtected;
inline constexpr PxPixelStatus PxStMarks = PxStDoneMark | PxStRegionMark;

/// How far a stroke reaches: the `bySegments` of PxSelect. Any other number selects nothing.
enum PxSelectMode : int {
    PxSelectExact = 0,    ///< The stroke's own pixels.
    PxSelectLocal = 1,    ///< Also the adjoining areas of the colours that it touches.
    PxSelectGlobal = 2,   ///< Every pixel of the colours that it touches.
    PxSelectSegments = 3, ///< The segments that it touches.
};

/// The `mode` of PxAutoFill. It names the class that is already painted; the other one is filled in.
enum PxFillMode : std::uint8_t {
    PxFillAutomatic = 0,               ///< Goes by the first Keep or Delete pixel.
    PxFillWithDelete = PxStForeground, ///< Keep is painted.
    PxFillWithKeep = PxStBackground,   ///< Delete is painted.
};

/// How the Blend pixels of a patch are worked out.
enum PxBlendMethod : std::uint8_t {
    PxBlendByRatio = 0,
    PxBlendPalettes = 1,          ///< Colour palettes, for hair.
    PxBlendUniformBackground = 2, ///< Rendered like PxBlendByRatio.
    PxBlendMembrane = 3,
};

// ---- Callbacks --------------------------------------------------------------------------------------

/// What a progress callback answers.
enum PxProgressAnswer : int {
    PxProgressContinue = 0,
    PxProgressCancel = 2, ///< Ignored by an operation that cannot be cancelled.
};

/// Told how far an operation has got: at most ten times a second, and with 100 at the end unless it was
/// cancelled. During an analysis it may be called on the engine's own threads, one call at a time.
/// May be null everywhere.
using PxProgressCallback = int (*)(unsigned char percent, void* userData);

/// Receives the engine's message log whenever an operation ends. `text` is valid during the call.
using PxMessageCallback = void (*)(int level, int reserved, int length, const char* text);

// ---- Records ----------------------------------------------------------------------------------------

/// Owns every session and status image made on it.
struct PxContext;

struct PxRect {
    int x;
    int y;
    int width;
    int height;
};

/// Pixel (row, column) starts at `data + row * rowBytes + column * PxBytesPerPixel(pixelType)`.
/// A status image's handle points at one of these, which the caller may read.
struct PxImage {
    int width;
    int height;
    int rowBytes;
    int pixelType;
    void* data;
};

/// A rectangle with an optional mask of one byte a pixel, in which non-zero is inside.
struct PxSelection {
    int x;
    int y;
    int width;
    int height;
    int rowBytes;     ///< Ignored without `data`.
    int pixelType;    ///< Not consulted.
    const void* data; ///< The byte of pixel (x, y); null selects the whole rectangle.
};

/// A polyline along pixel corners. A closed one repeats its first point.
struct PxEdgeLine {
    float* points; ///< `numPoints` pairs (x, y).
    int numPoints;
    int reserved; ///< Always 0.
};

/// The edge-finding settings.
struct PxAnalysisParameters {
    float sensitivity;     ///< 0..1.
    unsigned edgeWidth;    ///< In pixels, 1..32.
    std::uint8_t contrast; ///< 0 low, 1 medium, 2 high.
    std::uint8_t texture;  ///< 0 fine, 1 medium, 2 coarse.
};

/// One tuning variable.
struct PxVariable {
    float value;      ///< The fraction of its range, 0..1.
    const char* name; ///< Valid while the session lives.
    const char* text; ///< For display; ends in "*" when changed. Valid until the session's next call.
};

/// What a session's handle points at. The engine writes it; the caller reads it between calls.
struct PxSession {
    /// The session's rectangle.
    int x;
    int y;
    int width;
    int height;

    /// The rectangle whose statuses the last operation changed; all 0 for none.
    int changedX;
    int changedY;
    int changedWidth;
    int changedHeight;

    /// The current PxAnalysisParameters.
    float sensitivity;
    unsigned edgeWidth;
    std::uint8_t contrast;
    std::uint8_t texture;

    PxVariable* variables;
    int numVariables;

    int analysed; ///< 1 after a successful PxAnalyseImage of this very session.

    /// The found edges after an analysis; before it, the outline of a sub-session's mask. Null for none.
    PxEdgeLine* edgeLines;
    int numEdgeLines;
};

/// A forced edge.
struct PxVectorPath {
    const float* points; ///< `numPoints` pairs (x, y) in status-image pixels.
    int numPoints;
    float width;
};

/// The blending settings of one patch. Start from `{}`: what does not apply is 0.
struct PxRegionBlendParams {
    PxSelection selection;        ///< The patch, in status-image pixels.
    std::uint8_t isPreviewRegion; ///< Non-zero for the patch whose preview is being rendered.
    int useForegroundColour;
    int useBackgroundColour;
    std::uint8_t foregroundColour[3]; ///< Blue, green, red.
    std::uint8_t backgroundColour[3]; ///< Blue, green, red.
    float blendRatio;                 ///< For PxBlendByRatio, 0..1.
    std::uint8_t method;              ///< A PxBlendMethod.
    float methodParam1;               ///< 0..1: the foreground palette's setting, or the membrane's.
    float methodParam2;               ///< 0..1: the background palette's setting, or 1 for "uniform".
};

// ---- The library and its contexts -------------------------------------------------------------------

/// A new context, or null.
PxContext* PxInit();

/// Destroys the context with all its sessions and images. A faulted context is left as it is.
PxStatus PxFinish(PxContext* context);

/// Copies as much of the version banner as fits, always terminated.
PxStatus PxGetVersion(char* buffer, int size);

/// Installs the process-wide message callback (null for none) and returns the previous one.
PxMessageCallback PxSetMessageCallback(PxMessageCallback callback);

// ---- Images -----------------------------------------------------------------------------------------

/// A status image of the given size, or null: PxStUnassigned where the pixel is fully opaque and
/// PxStOutside elsewhere. For a `pixelType` without alpha the pixels are not read and all are unassigned.
PxImage* PxNewStatusImage(PxContext* context, int width, int height, int rowBytes, int pixelType,
                          const void* pixels);

/// Gives back a status image, and what sub-sessions hold of it; its handle is stale from then on. A status
/// image that is not deleted lives until its context is finished.
PxStatus PxDeleteStatusImage(PxImage* image);

/// Reduces a PxPixelColour8 image by 1, 2, 4 or 8, sizes rounded up, taking medians. Refuses other
/// ratios, and a source smaller than one block. Cannot be cancelled.
PxStatus PxScaleImage(int dstWidth, int dstHeight, int dstRowBytes, int dstPixelType, void* dstPixels,
                      int srcWidth, int srcHeight, int srcRowBytes, int srcPixelType, const void* srcPixels,
                      PxProgressCallback callback, void* userData);

/// Estimates how hard an image of four-byte pixels was compressed, as a grade 1, 2 or 3.
PxStatus PxImageQuality(std::uint8_t* quality, const PxImage* image, PxProgressCallback callback,
                        void* userData);

// ---- Sessions ---------------------------------------------------------------------------------------

/// A session over a PxPixelColour8 image, or null. The pixels must stay unchanged until it ends.
/// Without `parameters` the settings suit the image's size.
PxSession* PxBeginSession(PxContext* context, unsigned width, unsigned height, unsigned rowBytes,
                          int pixelType, const void* pixels, const PxAnalysisParameters* parameters,
                          PxProgressCallback callback, void* userData);

/// A session over a region inside `parent`, or null. It shares the parent's analysis unless `forAnalysis`
/// is set. The mask must stay unchanged until it ends. With a mask it edits a copy of the statuses:
/// see PxPullSubSessionStatus. Without one it edits the parent's own and shares the parent's history: its
/// edits are actions or steps of the parent, and PxClearRedo and the undo entries on either session work
/// on that one history.
PxSession* PxBeginSubSession(PxSession* parent, const PxSelection* region, int forAnalysis,
                             const PxAnalysisParameters* parameters, PxProgressCallback callback,
                             void* userData);

/// Ends the session. Sub-sessions that outlive it can be ended, and refuse everything else.
PxStatus PxEndSession(PxSession* session, PxProgressCallback callback, void* userData);

// ---- Analysis and tuning ----------------------------------------------------------------------------

/// Stores the settings for the next analysis.
PxStatus PxSetAnalysisParameters(PxSession* session, PxAnalysisParameters parameters);

/// Puts every tuning variable back to its default for the session's size.
PxStatus PxResetAnalysisParameters(PxSession* session);

/// Finds edges, segments and colour classes, redoing only what changed settings require, and publishes
/// `edgeLines`. After PxCancelled or PxOutOfMemory the session is not analysed and has the settings of its
/// previous analysis, and holds nothing of either analysis, nor do the sub-sessions that share it. Answers
/// PxNotAnalysed for a sub-session that shares its parent's analysis.
PxStatus PxAnalyseImage(PxSession* session, PxProgressCallback callback, void* userData);

/// Gives back all that the session's analysis built, and its edge lines, as an analysis that ran out of
/// memory does; so do the sub-sessions that share it. The statuses, the history and the settings stay, and
/// the next PxAnalyseImage finds the same edges again. Answers PxNotAnalysed for a sub-session that shares
/// its parent's analysis.
PxStatus PxReleaseAnalysis(PxSession* session);

/// Sets a tuning variable to a fraction of its range, which is not clamped. Refuses an unknown name, a
/// fraction that is not finite, and any sub-session.
PxStatus PxSetVariable(PxSession* session, const char* name, float fraction);

/// Copies the record of a tuning variable. Refuses an unknown name.
PxStatus PxGetVariable(PxSession* session, PxVariable* out, const char* name);

// ---- Editing ----------------------------------------------------------------------------------------
// Each of these publishes the rectangle that it changed. After PxCancelled or PxOutOfMemory the action
// that PxClearRedo opened has been taken back, and nothing earlier. Qualifiers are never taken back: an
// undo, a redo or a cancel leaves them as they are.
//
// The latest selection is a session's own. It lasts until an undo, a redo or PxSetStatus, and until
// another session records a change in a history that the two share; without one, the operations that
// work on it change nothing.

/// Opens an action: discards what could be redone, and makes the edits that follow one undo step. Between
/// the pull and the push of a sub-session without a mask it opens none: that edit's action is the one that
/// the pull opened.
PxStatus PxClearRedo(PxSession* session);

/// Gives `newStatus` to those pixels within the stroke's reach whose status is in `changeableStatuses`,
/// and makes them the latest selection.
/// - A class replaces the class. Pixels with a qualifier are skipped unless it is changeable too.
/// - A qualifier as `newStatus` sets it; PxStUnassigned with only a qualifier changeable clears it.
///   Neither can be undone.
/// - With both the same class, pixels are selected but not changed.
/// `bySegments` is a PxSelectMode; all but PxSelectExact need an analysis. `tolerance` (0..7) widens what
/// counts as one colour.
PxStatus PxSelect(PxSession* session, PxImage* statusImage, const PxSelection* selection,
                  PxPixelStatus newStatus, PxPixelStatus changeableStatuses, int bySegments, float tolerance,
                  PxProgressCallback callback, void* userData);

/// Writes the status bytes in `statuses->data`, except where either side is PxStOutside. An undo takes back
/// the rest of each byte, but not the qualifiers of a pixel that has a class before and after.
PxStatus PxSetStatus(PxSession* session, PxImage* statusImage, const PxSelection* statuses,
                     PxProgressCallback callback, void* userData);

/// Fills the unassigned holes in the latest selection that fit in a `size` square. Needs an analysis.
/// Where it fills none it publishes no change and records nothing: an action that is open and still empty,
/// as PxClearRedo opened it for this call, is dropped, unless a sub-session without a mask holds it.
PxStatus PxDespeckleSelection(PxSession* session, PxImage* statusImage, std::uint8_t size,
                              PxProgressCallback callback, void* userData);

/// As PxDespeckleSelection, for holes of any class.
PxStatus PxDespeckleSelectionAllClasses(PxSession* session, PxImage* statusImage, std::uint8_t size,
                                        PxProgressCallback callback, void* userData);

/// Smooths the outline of the latest selection, inside `area` if given. Needs an analysis. With an area, the
/// pixels that drop out return to their statuses before the selection's change, if it made one. A
/// selection of a qualifier stays as it is.
PxStatus PxSmoothSelection(PxSession* session, PxImage* statusImage, const PxSelection* area,
                           std::uint8_t strength, PxProgressCallback callback, void* userData);

/// Lays a Blend band where the latest selection brought Keep and Delete together, `amount` times as wide
/// as the edge found there. Needs an analysis.
PxStatus PxAutoComplex(PxSession* session, PxImage* statusImage, float amount, PxProgressCallback callback,
                       void* userData);

/// A second way of laying the band of PxAutoComplex.
PxStatus PxAutoComplexAlternative(PxSession* session, PxImage* statusImage, float amount,
                                  PxProgressCallback callback, void* userData);

/// Decides the unassigned pixels, inside `area` if given, leaving a Blend band of width factor `spread`
/// (none without an analysis). `mode` is a PxFillMode. Refuses an `area` on a sub-session or outside the
/// image, and PxFillAutomatic when nothing is marked Keep or Delete.
PxStatus PxAutoFill(PxSession* session, PxImage* statusImage, const PxRect* area, std::uint8_t mode,
                    float spread, PxProgressCallback callback, void* userData);

/// Brings the parent's statuses into a sub-session, and opens an action on it. Refuses a root session.
/// When the parent holds what the sub-session last pushed, the sub-session keeps its latest selection.
/// A sub-session without a mask has the parent's statuses already, and opens the action in the history
/// that it shares; a PxClearRedo on either session before the push joins it.
PxStatus PxPullSubSessionStatus(PxSession* session, PxImage* statusImage);

/// Writes a sub-session's statuses into its parent, as part of the parent's open action. Without a mask
/// there is nothing to write: the push ends the action that the pull opened.
PxStatus PxPushSubSessionStatus(PxSession* session, PxImage* statusImage);

// ---- Undo -------------------------------------------------------------------------------------------

/// Takes back the latest action, if any; the last 200 are kept. Cannot be cancelled.
PxStatus PxUndo(PxSession* session, PxProgressCallback callback, void* userData);
PxStatus PxRedo(PxSession* session, PxProgressCallback callback, void* userData);

/// `*count` is written only with PxOk.
PxStatus PxNumAvailableUndo(PxSession* session, unsigned* count);
PxStatus PxNumAvailableRedo(PxSession* session, unsigned* count);

/// Forgets the history and leaves the statuses.
PxStatus PxClearUndoRedo(PxSession* session);

// ---- The cut-out ------------------------------------------------------------------------------------

/// Renders the cut-out of the input image into the output image. Both are of one size, 1, 2, 4 or 8 times
/// that of the status image, and both are taken to be of `inPixelType`. The output changes only with PxOk,
/// and only inside `bounds` (in status-image pixels; null for everything). A map that lacks Keep or
/// Delete is first completed as by PxAutoFill with `bandWidth`; when the whole image is rendered that fill
/// stays, and can be undone.
/// A hair patch whose region holds no Keep or no Delete has no colours to match, and is blended as a patch
/// without a method of its own.
/// Needs an analysis. Answers PxRefused when there is nothing to render.
PxStatus PxGenerateMask(PxSession* session, const PxRect* bounds, int outWidth, int outHeight,
                        int outRowBytes, int outPixelType, void* outPixels, int inWidth, int inHeight,
                        int inRowBytes, int inPixelType, const void* inPixels, PxImage* statusImage,
                        const PxVectorPath* paths, unsigned numPaths, float bandWidth, float blendRatio,
                        const PxRegionBlendParams* regions, unsigned numRegions, PxProgressCallback callback,
                        void* userData);
