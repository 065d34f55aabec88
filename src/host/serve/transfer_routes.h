#pragma once
// The routes by which a browser hands velora-serve the files a person picks, and takes back
// the files a save wrote, in place of the desktop's native dialogs.
//   POST /__velora/upload            {name, size}  -> an upload id
//   POST /__velora/upload/<id>       the next bytes, raw
//   POST /__velora/upload/<id>/done                -> the stored file's path, now picked
//   GET  /__velora/download/<id>                   the saved file, once, as an attachment
#include <string_view>

#include "core/json.h"
#include "host/serve/http_server.h"
#include "main/picked_transfers.h"

namespace velora::serve {

bool is_upload_route(std::string_view path);
bool is_download_route(std::string_view path);

// {"ok":true,"value":...} or {"ok":false,"error":"..."}.
Json answer_upload(PickedTransfers& transfers, std::string_view path, const std::string& body);
// The saved file as a download, or 404 once it was taken or was never written.
void answer_download(PickedTransfers& transfers, std::string_view path, http::Response& res);

// What a native open or save dialog answers when no answer was scripted: the page is to use
// the browser's own picker (open), or a path made for the save and the id to fetch it by.
Json browser_dialog_answer(PickedTransfers& transfers, std::string_view op, const Json& args);

}  // namespace velora::serve
