// A font: family, style, size and the other properties the platform gives a BFont. Text is laid
// out with pango in fonts found through fontconfig; sizes are in points, and 1 point = 1 pixel.
#pragma once

#include <string>

#include <InterfaceDefs.h>
#include <SupportDefs.h>

enum {
	B_FONT_FAMILY_LENGTH = 63,
	B_FONT_STYLE_LENGTH = 63,
};
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Masks for BView::SetFont: which properties to take from the given font.
enum {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_ALL = 0x000000ff,
};

// Faces.
enum {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
};

// Spacing modes and encodings; recorded, text is always laid out as UTF-8 with pango's spacing.
enum {
	B_CHAR_SPACING = 0,
	B_STRING_SPACING = 1,
	B_BITMAP_SPACING = 2,
	B_FIXED_SPACING = 3,
};
enum {
	B_UNICODE_UTF8 = 0,
	B_ISO_8859_1 = 1,
};
enum {
	B_DISABLE_ANTIALIASING = 0x00000001,
	B_FORCE_ANTIALIASING = 0x00000002,
};

namespace BPrivate {
class FontAccess;
}

struct font_height {
	float ascent;
	float descent;
	float leading;
};

class BFont {
public:
	// A copy of be_plain_font, as on the platform.
	BFont();
	BFont(const BFont& font) = default;
	explicit BFont(const BFont* font);
	BFont& operator=(const BFont& font) = default;
	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

	// B_NAME_NOT_FOUND when fontconfig knows no such family, or the family has no such style.
	// A null style keeps the family's regular style.
	status_t SetFamilyAndStyle(const font_family family, const font_style style);
	status_t SetFamilyAndFace(const font_family family, uint16 face);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;

	void SetSize(float size);
	float Size() const { return fSize; }
	void SetShear(float shear) { fShear = shear; }
	float Shear() const { return fShear; }
	void SetRotation(float rotation) { fRotation = rotation; }
	float Rotation() const { return fRotation; }
	void SetSpacing(uint8 spacing) { fSpacing = spacing; }
	uint8 Spacing() const { return fSpacing; }
	void SetEncoding(uint8 encoding) { fEncoding = encoding; }
	uint8 Encoding() const { return fEncoding; }
	// Bold and italic faces change the style, as on the platform.
	void SetFace(uint16 face);
	uint16 Face() const;
	void SetFlags(uint32 flags) { fFlags = flags; }
	uint32 Flags() const { return fFlags; }

	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetHeight(font_height* height) const;
	// Shortens `inOut` to fit `width`, ending it in "…" where it is cut, as on the platform;
	// whole characters only. Only B_TRUNCATE_END is known; a text that fits stays as it is.
	void TruncateString(std::string* inOut, uint32 mode, float width) const;

	void PrintToStream() const;

	// The fonts be_plain_font, be_bold_font and be_fixed_font point at. An empty family stands
	// for the system's sans or monospace font, looked up through fontconfig when first needed.
	enum class _Kind : uint8 { kSans, kMono };
	constexpr BFont(_Kind kind, float size, bool bold) : fKind(kind), fSize(size), fBold(bold) {}

private:
	friend class BPrivate::FontAccess;

	_Kind fKind = _Kind::kSans;
	font_family fFamily = {};
	font_style fStyle = {};
	float fSize = 10.0f;
	bool fBold = false;
	float fShear = 90.0f;
	float fRotation = 0.0f;
	uint8 fSpacing = B_CHAR_SPACING;
	uint8 fEncoding = B_UNICODE_UTF8;
	uint16 fFace = 0;
	uint32 fFlags = 0;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
