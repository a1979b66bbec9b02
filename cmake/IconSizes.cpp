// tovaris_icon_sizes PNG OUTPUT: writes a source file that defines the application icon the
// interface kit shows (gApplicationIcon, gApplicationIconLength), already in the sizes desktops
// pick from and in the form of _NET_WM_ICON: for each size its width, its height, then its rows
// of ARGB pixels not multiplied by their alpha, each item a long as Xlib takes 32-bit properties.
// Scaled once here rather than at every start, where it took longer than the rest of making the
// first window.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Cairo keeps colours multiplied by their alpha; the icon property wants them as they are.
uint32_t Unpremultiplied(uint32_t pixel)
{
	uint32_t alpha = pixel >> 24;
	if (alpha == 0 || alpha == 255)
		return alpha == 0 ? 0 : pixel;
	auto channel = [alpha](uint32_t value) {
		return std::min(255u, (value * 255 + alpha / 2) / alpha);
	};
	return (alpha << 24) | (channel((pixel >> 16) & 0xff) << 16)
		| (channel((pixel >> 8) & 0xff) << 8) | channel(pixel & 0xff);
}

// The sizes no larger than the picture itself, one after the other; empty when it cannot be read.
std::vector<uint32_t> IconSizes(const char* path)
{
	std::vector<uint32_t> icon;
	cairo_surface_t* source = cairo_image_surface_create_from_png(path);
	if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(source);
		return icon;
	}
	int sourceWidth = cairo_image_surface_get_width(source);
	int sourceHeight = cairo_image_surface_get_height(source);
	for (int size : {16, 24, 32, 48, 64, 128}) {
		if (size > std::max(sourceWidth, sourceHeight) || sourceWidth <= 0 || sourceHeight <= 0)
			continue;
		cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
		cairo_t* cr = cairo_create(scaled);
		cairo_scale(cr, (double)size / sourceWidth, (double)size / sourceHeight);
		cairo_set_source_surface(cr, source, 0, 0);
		cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
		cairo_paint(cr);
		cairo_destroy(cr);
		cairo_surface_flush(scaled);
		icon.push_back((uint32_t)size);
		icon.push_back((uint32_t)size);
		const unsigned char* data = cairo_image_surface_get_data(scaled);
		int stride = cairo_image_surface_get_stride(scaled);
		for (int y = 0; y < size; y++) {
			const uint32_t* row = (const uint32_t*)(data + y * stride);
			for (int x = 0; x < size; x++)
				icon.push_back(Unpremultiplied(row[x]));
		}
		cairo_surface_destroy(scaled);
	}
	cairo_surface_destroy(source);
	return icon;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: tovaris_icon_sizes PNG OUTPUT\n");
		return 2;
	}
	std::vector<uint32_t> icon = IconSizes(argv[1]);
	if (icon.empty()) {
		fprintf(stderr, "tovaris_icon_sizes: %s is not a PNG picture that can be read\n", argv[1]);
		return 1;
	}
	std::string temporary = std::string(argv[2]) + ".new";
	FILE* out = fopen(temporary.c_str(), "w");
	if (out == nullptr) {
		perror(temporary.c_str());
		return 1;
	}
	fprintf(out, "// Made by the build from %s.\n#include <cstddef>\n\nextern \"C\" {\n", argv[1]);
	fprintf(out, "extern const long gApplicationIcon[] = {");
	for (size_t i = 0; i < icon.size(); i++)
		fprintf(out, "%s0x%08x,", i % 8 == 0 ? "\n\t" : " ", icon[i]);
	fprintf(out, "\n};\nextern const size_t gApplicationIconLength = %zu;\n}\n", icon.size());
	bool written = !ferror(out);
	written = fclose(out) == 0 && written;
	if (!written || rename(temporary.c_str(), argv[2]) != 0) {
		perror(argv[2]);
		remove(temporary.c_str());
		return 1;
	}
	return 0;
}
