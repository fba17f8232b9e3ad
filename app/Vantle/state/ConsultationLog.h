#pragma once
// The one line that a completed consultation leaves in the day's transcript file, under "_tutor_":
//
//   editor=true project=false screen=true actions=["highlight_lines", "open_file"] drawings=2
//   opened=["src/a.py"] not_found=[] notes=<the turn's notes as they came>
//
// (one line up to the notes). Each list item is written as a JSON string, so a quote or a line break
// in a path stays inside its item and cannot forge a list or an entry.

#include <nubo/wire/Records.h>

#include <QString>

#include <string>
#include <vector>

namespace vantle::ConsultationLog {

struct Facts
{
    bool editorContext = false; // the turn carried the editor's context
    bool projectAccess = false;
    bool screenshot = false; // the turn carried a screenshot
    std::vector<std::string> opened;
    std::vector<std::string> notFound;
};

QString line(const nubo::wire::Turn &turn, const Facts &facts);

// ["a", "b"]; [] when empty.
std::string list(const std::vector<std::string> &items);

} // namespace vantle::ConsultationLog
