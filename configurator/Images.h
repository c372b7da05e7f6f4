#pragma once
// The images of the configuration program, painted at run time: the three
// state lights and the pictures of the large ribbon buttons.

#include <QIcon>

namespace qv {

// The large images 0, 1 and 2 of the ribbon.
enum class Light { Green = 0, Red = 1, Yellow = 2 };

enum class Picture { New, Rename, Copy, Delete, Save, Help, Add, Remove, Up, Down, Test };

QIcon LightIcon(Light light);
QIcon PictureIcon(Picture picture);

} // namespace qv
