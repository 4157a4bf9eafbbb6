#pragma once
// The gallery's UI script of the tests, and the fixture game's tables:
// every decor the screen addresses is an object whose handlers report the
// words it receives as orders ("<decor>:<word>"); every action block
// reports itself with its arguments.

#include <initializer_list>
#include <string>

// A class whose methods report the words the screen sends to its objects:
// an object made with @<cls>(name = "<path>") answers each word with the
// order Word(who = "<path>", word = "<word>").
std::string Reporter(const std::string& cls, std::initializer_list<const char*> words);

// The script "SVGeneral/Script/Gallery.txt".
std::string GalleryTestScript();
