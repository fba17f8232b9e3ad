#pragma once

#include <nubo/wire/Records.h>

#include <string>

// A tutor's proposed edit of `path` whose summary is `message`.
inline nubo::wire::EditorAction proposedEdit(const std::string &path, const std::string &message)
{
    nubo::wire::EditorAction action;
    action.kind = "propose_edit";
    action.filePath = path;
    action.message = message;
    action.newText = "";
    return action;
}
