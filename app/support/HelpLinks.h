#pragma once

#include <QString>

class QUrl;

/// Every help page that the program links to, relative to `helpRoot()`.
namespace HelpPage {
inline constexpr char Contents[] = "index.htm";
inline constexpr char Tutorial[] = "1-Getting_Started/Tutorial.htm";
inline constexpr char MakingTheCutout[] = "2-Using_Orvale/Making_the_Cut-out.htm";
inline constexpr char Tools[] = "4-Orvale_Tools/About_Orvale_Tools.htm";
inline constexpr char Workspace[] = "4-Orvale_Tools/About_the_Orvale_Workspace.htm";
inline constexpr char BrushTools[] = "4-Orvale_Tools/Brush_Tools.htm";
inline constexpr char CleanTool[] = "4-Orvale_Tools/Clean_Tool.htm";
inline constexpr char EdgeDetection[] = "4-Orvale_Tools/Edge_Detection.htm";
inline constexpr char ForcedEdgeTool[] = "4-Orvale_Tools/Force_Edge_Tool.htm";
inline constexpr char Navigator[] = "4-Orvale_Tools/Navigator.htm";
inline constexpr char ProjectWindow[] = "4-Orvale_Tools/Project_Window.htm";
inline constexpr char RenderingOptions[] = "4-Orvale_Tools/Rendering_Options.htm";
inline constexpr char ColourWorkspace[] = "4-Orvale_Tools/Using_the_Color_Workspace.htm";
inline constexpr char Patches[] = "4-Orvale_Tools/Working_with_Regions.htm";
inline constexpr char CutoutViewer[] = "deleting_backgrounds/cutview_viewer.htm";
inline constexpr char EdgeBlending[] = "deleting_backgrounds/edge_blending.htm";
} // namespace HelpPage

/// The file URL of the help folder for the interface language, without a trailing "/".
QString helpRoot();

/// Opens one of the `HelpPage`s in the user's browser, as `openAddress` does.
void openHelpPage(const QString& helpPage);

/// Opens a web page, a file or a folder in the program that the desktop has for it. When none could be
/// started, tells the user the address, so that they can open it themselves. Answers whether one was.
bool openAddress(const QUrl& address);

/// The translated "Learn More", as a link to `helpPage`.
QString learnMoreLink(const QString& helpPage);

/// The paragraph that ends a What's This text: `learnMoreLink`, or nothing for an empty path.
QString learnMoreParagraph(const QString& helpPage);
