#include "app/RfbServerControl.h"

#include "server/ConnectToViewer.h"
#include "server/StartFromSettings.h"

namespace tessmirel {

void RfbServerControl::Start() {
    parts_.server.SetObserver(&parts_.observer);
    std::string refusal;
    if (!StartFromSettings(parts_.server, parts_.settings, parts_.window, &refusal) && !refusal.empty())
        parts_.messageBoxes.Show(RefusedStartText(refusal), "Tessmirel", platform::MessageIcon::Error);
}

void RfbServerControl::Stop() {
    parts_.loop.SetWaitingForOtherThreads(true);
    parts_.server.Stop();
    parts_.loop.SetWaitingForOtherThreads(false);
}

void RfbServerControl::ConnectToViewer() {
    tessmirel::ConnectToViewer(parts_.settings, parts_.server, parts_.log, parts_.messageBoxes,
                               parts_.window);
}

void RfbServerControl::ReconnectToViewer() {
    tessmirel::ReconnectToViewer(parts_.settings, parts_.server, parts_.log, parts_.messageBoxes);
}

}  // namespace tessmirel
