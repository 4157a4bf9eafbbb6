#pragma once
// The gallery's UI script of the tests, and the fixture game's tables:
// every decor the screen addresses is an object whose handlers report the
// words it receives as orders ("<decor>:<word>"); every action block
// reports itself with its arguments.

#include <string>

// The script "SVGeneral/Script/Gallery.txt".
std::string GalleryTestScript();
