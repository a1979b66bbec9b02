#include "Font.h"

#include "FontPrivate.h"
#include "TextContext.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The platform's system fonts: a 10-point plain face, a 12-point bold one and a 12-point
// monospace one. Constant-initialised, so they are usable from any static initialiser.
static constinit BFont sPlainFont(BFont::_Kind::kSans, 10.0f, false);
static constinit BFont sBoldFont(BFont::_Kind::kSans, 12.0f, true);
static constinit BFont sFixedFont(BFont::_Kind::kMono, 12.0f, false);

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

namespace {

const char* AliasFor(BFont::_Kind kind)
{
	return kind == BFont::_Kind::kMono ? "monospace" : "sans-serif";
}

std::string Lower(const char* text)
{
	std::string result(text != nullptr ? text : "");
	for (char& c : result)
		c = (char)std::tolower((unsigned char)c);
	return result;
}

struct StyleTraits {
	PangoWeight weight = PANGO_WEIGHT_NORMAL;
	PangoStyle slant = PANGO_STYLE_NORMAL;
	PangoStretch stretch = PANGO_STRETCH_NORMAL;
};

// Style names differ between families ("Roman", "Book", "Regular"); only the words that change
// the weight, the slant or the width matter.
StyleTraits TraitsOf(const std::string& style)
{
	std::string s = Lower(style.c_str());
	StyleTraits traits;
	if (s.find("extrabold") != std::string::npos || s.find("black") != std::string::npos
		|| s.find("heavy") != std::string::npos)
		traits.weight = PANGO_WEIGHT_HEAVY;
	else if (s.find("semibold") != std::string::npos || s.find("demibold") != std::string::npos)
		traits.weight = PANGO_WEIGHT_SEMIBOLD;
	else if (s.find("bold") != std::string::npos)
		traits.weight = PANGO_WEIGHT_BOLD;
	else if (s.find("extralight") != std::string::npos || s.find("thin") != std::string::npos)
		traits.weight = PANGO_WEIGHT_ULTRALIGHT;
	else if (s.find("light") != std::string::npos)
		traits.weight = PANGO_WEIGHT_LIGHT;
	if (s.find("italic") != std::string::npos)
		traits.slant = PANGO_STYLE_ITALIC;
	else if (s.find("oblique") != std::string::npos)
		traits.slant = PANGO_STYLE_OBLIQUE;
	if (s.find("condensed") != std::string::npos)
		traits.stretch = PANGO_STRETCH_CONDENSED;
	return traits;
}

int FcWeightOf(PangoWeight weight)
{
	switch (weight) {
		case PANGO_WEIGHT_HEAVY:
			return FC_WEIGHT_BLACK;
		case PANGO_WEIGHT_SEMIBOLD:
			return FC_WEIGHT_SEMIBOLD;
		case PANGO_WEIGHT_BOLD:
			return FC_WEIGHT_BOLD;
		case PANGO_WEIGHT_ULTRALIGHT:
			return FC_WEIGHT_EXTRALIGHT;
		case PANGO_WEIGHT_LIGHT:
			return FC_WEIGHT_LIGHT;
		default:
			return FC_WEIGHT_REGULAR;
	}
}

// Asks fontconfig which installed font it would pick; the family and style it names.
void MatchFont(const char* family, const StyleTraits& traits, std::string* foundFamily,
	std::string* foundStyle)
{
	BPrivate::WaitForFontconfig();
	FcPattern* pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
	FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightOf(traits.weight));
	FcPatternAddInteger(pattern, FC_SLANT,
		traits.slant == PANGO_STYLE_ITALIC
			? FC_SLANT_ITALIC
			: (traits.slant == PANGO_STYLE_OBLIQUE ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN));
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result = FcResultNoMatch;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	FcPatternDestroy(pattern);
	if (foundFamily != nullptr)
		*foundFamily = family;
	if (foundStyle != nullptr)
		foundStyle->clear();
	if (match == nullptr)
		return;
	FcChar8* value = nullptr;
	if (foundFamily != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
		*foundFamily = (const char*)value;
	if (foundStyle != nullptr && FcPatternGetString(match, FC_STYLE, 0, &value) == FcResultMatch)
		*foundStyle = (const char*)value;
	FcPatternDestroy(match);
}

// The installed family of that name (fontconfig compares without regard to case), with its
// own spelling; empty when there is none.
std::string InstalledFamily(const char* family, const char* style)
{
	BPrivate::WaitForFontconfig();
	FcPattern* pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
	if (style != nullptr && style[0] != '\0')
		FcPatternAddString(pattern, FC_STYLE, (const FcChar8*)style);
	FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
	FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
	FcObjectSetDestroy(objects);
	FcPatternDestroy(pattern);
	std::string found;
	if (fonts != nullptr) {
		std::string wanted = Lower(family);
		for (int i = 0; i < fonts->nfont && found.empty(); i++) {
			FcChar8* value = nullptr;
			for (int n = 0;
				 FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &value) == FcResultMatch; n++) {
				if (Lower((const char*)value) == wanted) {
					found = (const char*)value;
					break;
				}
			}
		}
		FcFontSetDestroy(fonts);
	}
	return found;
}

// The family fontconfig picks for the system's sans or monospace alias, looked up once. Never
// destroyed: the kit's own thread may look one up while a short program ends.
const std::string& DefaultFamily(BFont::_Kind kind)
{
	static std::once_flag onceSans, onceMono;
	static std::string& sans = *new std::string;
	static std::string& mono = *new std::string;
	std::once_flag& once = kind == BFont::_Kind::kMono ? onceMono : onceSans;
	std::string& name = kind == BFont::_Kind::kMono ? mono : sans;
	std::call_once(once, [&] { MatchFont(AliasFor(kind), StyleTraits(), &name, nullptr); });
	return name;
}

void CopyName(char* destination, size_t capacity, const char* source)
{
	snprintf(destination, capacity, "%s", source != nullptr ? source : "");
}

} // namespace

// ---- BFont ----

BFont::BFont()
{
	*this = *be_plain_font;
}

BFont::BFont(const BFont* font)
{
	*this = font != nullptr ? *font : *be_plain_font;
}

bool BFont::operator==(const BFont& other) const
{
	return BPrivate::FontAccess::PangoFamily(*this) == BPrivate::FontAccess::PangoFamily(other)
		&& BPrivate::FontAccess::EffectiveStyle(*this)
		== BPrivate::FontAccess::EffectiveStyle(other)
		&& fSize == other.fSize && fShear == other.fShear && fRotation == other.fRotation
		&& fSpacing == other.fSpacing && fEncoding == other.fEncoding && Face() == other.Face()
		&& fFlags == other.fFlags;
}

status_t BFont::SetFamilyAndStyle(const font_family family, const font_style style)
{
	if (family == nullptr) {
		if (style == nullptr)
			return B_BAD_VALUE;
		std::string current = BPrivate::FontAccess::PangoFamily(*this);
		if (fFamily[0] == '\0')
			current = DefaultFamily(fKind);
		if (InstalledFamily(current.c_str(), style).empty())
			return B_NAME_NOT_FOUND;
		CopyName(fStyle, sizeof(fStyle), style);
		fFace = 0;
		return B_OK;
	}
	std::string found = InstalledFamily(family, style);
	if (found.empty())
		return B_NAME_NOT_FOUND;
	CopyName(fFamily, sizeof(fFamily), found.c_str());
	CopyName(fStyle, sizeof(fStyle), style);
	fBold = false;
	fFace = 0;
	return B_OK;
}

status_t BFont::SetFamilyAndFace(const font_family family, uint16 face)
{
	if (family != nullptr) {
		std::string found = InstalledFamily(family, nullptr);
		if (found.empty())
			return B_NAME_NOT_FOUND;
		CopyName(fFamily, sizeof(fFamily), found.c_str());
	}
	SetFace(face);
	return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	std::string name = fFamily[0] != '\0' ? std::string(fFamily) : DefaultFamily(fKind);
	if (family != nullptr)
		CopyName(*family, sizeof(font_family), name.c_str());
	if (style != nullptr) {
		std::string effective = BPrivate::FontAccess::EffectiveStyle(*this);
		std::string found;
		MatchFont(name.c_str(), TraitsOf(effective), nullptr, &found);
		CopyName(*style, sizeof(font_style), found.empty() ? effective.c_str() : found.c_str());
	}
}

void BFont::SetSize(float size)
{
	// Pango refuses sizes it cannot scale to; the platform's sizes stay well inside this.
	fSize = std::clamp(size, 1.0f, 10000.0f);
}

void BFont::SetFace(uint16 face)
{
	fFace = face;
	bool bold = (face & B_BOLD_FACE) != 0;
	bool italic = (face & B_ITALIC_FACE) != 0;
	const char* style = bold ? (italic ? "Bold Italic" : "Bold") : (italic ? "Italic" : "");
	CopyName(fStyle, sizeof(fStyle), style);
	fBold = false;
}

uint16 BFont::Face() const
{
	if (fFace != 0)
		return fFace;
	StyleTraits traits = TraitsOf(BPrivate::FontAccess::EffectiveStyle(*this));
	uint16 face = 0;
	if (traits.weight >= PANGO_WEIGHT_SEMIBOLD)
		face |= B_BOLD_FACE;
	if (traits.slant != PANGO_STYLE_NORMAL)
		face |= B_ITALIC_FACE;
	return face != 0 ? face : (uint16)B_REGULAR_FACE;
}

float BFont::StringWidth(const char* string) const
{
	return StringWidth(string, string != nullptr ? (int32)strlen(string) : 0);
}

float BFont::StringWidth(const char* string, int32 length) const
{
	if (string == nullptr || length <= 0)
		return 0;
	return BPrivate::MeasureWidth(BPrivate::FontAccess::FaceFor(*this), string, length);
}

void BFont::TruncateString(std::string* inOut, uint32 mode, float width) const
{
	if (inOut == nullptr || mode != B_TRUNCATE_END
		|| StringWidth(inOut->c_str(), (int32)inOut->size()) <= width)
		return;
	static const std::string kEllipsis = "\u2026";
	// The most whole characters that leave room for the ellipsis: widths grow with the count,
	// so the cut is found by halving. The prefix of n characters ends where the next begins.
	std::vector<size_t> starts;
	for (size_t i = 0; i < inOut->size(); i++) {
		if (((unsigned char)(*inOut)[i] & 0xc0) != 0x80)
			starts.push_back(i);
	}
	size_t low = 0, high = starts.size();
	while (low < high) {
		size_t middle = (low + high + 1) / 2;
		std::string trial = inOut->substr(0,
								middle < starts.size() ? starts[middle] : inOut->size())
			+ kEllipsis;
		if (StringWidth(trial.c_str(), (int32)trial.size()) <= width)
			low = middle;
		else
			high = middle - 1;
	}
	std::string kept = inOut->substr(0, low < starts.size() ? starts[low] : inOut->size());
	while (!kept.empty() && kept.back() == ' ')
		kept.pop_back();
	*inOut = kept + kEllipsis;
}

void BFont::GetHeight(font_height* height) const
{
	if (height != nullptr)
		*height = BPrivate::FontAccess::FaceFor(*this)->height;
}

void BFont::PrintToStream() const
{
	font_family family;
	font_style style;
	GetFamilyAndStyle(&family, &style);
	printf("BFont { %s (%s) %.1f pt }\n", family, style, fSize);
}

// ---- the faces every thread shares ----

namespace BPrivate {

namespace {

std::mutex sFaceLock;
std::unordered_map<std::string, std::unique_ptr<FontFace>>& Faces()
{
	static auto* sFaces = new std::unordered_map<std::string, std::unique_ptr<FontFace>>;
	return *sFaces;
}

} // namespace

std::string FontAccess::PangoFamily(const BFont& font)
{
	return font.fFamily[0] != '\0' ? std::string(font.fFamily) : std::string(AliasFor(font.fKind));
}

std::string FontAccess::EffectiveStyle(const BFont& font)
{
	if (font.fStyle[0] != '\0')
		return font.fStyle;
	return font.fBold ? "Bold" : "";
}

void FontAccess::Assign(BFont* target, const BFont& source, uint32 mask)
{
	if (mask & B_FONT_FAMILY_AND_STYLE) {
		target->fKind = source.fKind;
		memcpy(target->fFamily, source.fFamily, sizeof(target->fFamily));
		memcpy(target->fStyle, source.fStyle, sizeof(target->fStyle));
		target->fBold = source.fBold;
		target->fFace = source.fFace;
	}
	if (mask & B_FONT_SIZE)
		target->fSize = source.fSize;
	if (mask & B_FONT_SHEAR)
		target->fShear = source.fShear;
	if (mask & B_FONT_ROTATION)
		target->fRotation = source.fRotation;
	if (mask & B_FONT_SPACING)
		target->fSpacing = source.fSpacing;
	if (mask & B_FONT_ENCODING)
		target->fEncoding = source.fEncoding;
	if ((mask & B_FONT_FACE) && !(mask & B_FONT_FAMILY_AND_STYLE))
		target->SetFace(source.Face());
	if (mask & B_FONT_FLAGS)
		target->fFlags = source.fFlags;
}

std::string FontAccess::Key(const BFont& font)
{
	// Asked for at every string drawn, so the key is made without formatting.
	std::string key = PangoFamily(font) + '\n' + EffectiveStyle(font) + '\n';
	key.append((const char*)&font.fSize, sizeof(font.fSize));
	key.append((const char*)&font.fFace, sizeof(font.fFace));
	return key;
}

const FontFace* FontAccess::Find(const BFont& font)
{
	std::string key = Key(font);
	std::lock_guard<std::mutex> lock(sFaceLock);
	auto found = Faces().find(key);
	return found != Faces().end() ? found->second.get() : nullptr;
}

const FontFace* FontAccess::FaceFor(const BFont& font)
{
	if (const FontFace* found = Find(font))
		return found;
	// The installed family the alias stands for, not the alias: pango measures a font's metrics
	// through a description of the font itself, and with the same family that description finds
	// the match this one made instead of matching again.
	std::string family = PangoFamily(font);
	if (font.fFamily[0] == '\0' && !DefaultFamily(font.fKind).empty())
		family = DefaultFamily(font.fKind);
	std::string style = EffectiveStyle(font);
	uint16 face = font.fFace;
	std::string key = Key(font);

	StyleTraits traits = TraitsOf(style);
	if ((face & B_BOLD_FACE) != 0)
		traits.weight = PANGO_WEIGHT_BOLD;
	if ((face & B_ITALIC_FACE) != 0)
		traits.slant = PANGO_STYLE_ITALIC;
	auto made = std::make_unique<FontFace>();
	made->description = pango_font_description_new();
	pango_font_description_set_family(made->description, family.c_str());
	pango_font_description_set_weight(made->description, traits.weight);
	pango_font_description_set_style(made->description, traits.slant);
	pango_font_description_set_stretch(made->description, traits.stretch);
	pango_font_description_set_absolute_size(made->description, font.fSize * PANGO_SCALE);

	{
		std::lock_guard<std::recursive_mutex> textLock(TextLock());
		made->height = MeasureFace(SharedText().Context(), made->description);
	}

	std::lock_guard<std::mutex> lock(sFaceLock);
	// When another thread made the same face meanwhile, the first one stays.
	auto where = Faces().emplace(key, std::move(made)).first;
	return where->second.get();
}

font_height MeasureFace(PangoContext* context, const PangoFontDescription* description)
{
	// The face's own extents, rounded as pango rounds them with hinted metrics; pango's
	// metrics call would shape a sample text first, which costs three times the loading. The
	// font is the one a layout picks, so that the face's fonts are matched once, for both.
	PangoLayout* layout = pango_layout_new(context);
	pango_layout_set_font_description(layout, description);
	pango_layout_set_text(layout, "Ag", 2);
	PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
	PangoFont* font = line != nullptr && line->runs != nullptr
		? ((PangoGlyphItem*)line->runs->data)->item->analysis.font
		: nullptr;
	font_height result = {};
	if (font != nullptr) {
		hb_font_extents_t extents = {};
		hb_font_get_extents_for_direction(pango_font_get_hb_font(font), HB_DIRECTION_LTR, &extents);
		float ascent = (float)PANGO_PIXELS_CEIL(extents.ascender);
		float descent = (float)PANGO_PIXELS_CEIL(-extents.descender);
		float height = (float)PANGO_PIXELS_CEIL(
			extents.ascender - extents.descender + extents.line_gap);
		result = font_height{ascent, descent, std::max(0.0f, height - ascent - descent)};
	}
	g_object_unref(layout);
	return result;
}

} // namespace BPrivate
