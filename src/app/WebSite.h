#pragma once
// The web page the Help menu's "Webサイトを見る" opens. One fixed https
// address, opened with the desktop's URL opener (docs/formats.md lists it).

inline constexpr const char kWebSiteAddress[] = "https://sorvane.example.org/";
