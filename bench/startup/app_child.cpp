// The client itself, started as main() starts it, with the first-frame probe.
// With "--until-notes" first, it also reports the first frame that shows
// stored notes in the notes page's list, as "notes <CLOCK_MONOTONIC ns>
// <process CPU ns>", and ends there.
#include "first_frame_probe.h"
#include "layout/app_main.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_model.h"

#include <cstring>

namespace {

class NotesFrame : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* list = qobject_cast<ContentList*>(watched->parent());
        if (!list || watched != list->viewport() || list->noteModel()->rowCount() == 0) return false;
        m_seen = true;
        QTimer::singleShot(0, [] {
            std::printf("notes %lld %lld\n", startup_probe::clockNs(CLOCK_MONOTONIC),
                        startup_probe::clockNs(CLOCK_PROCESS_CPUTIME_ID));
            std::fflush(stdout);
            ::_exit(0);
        });
        return false;
    }

private:
    bool m_seen = false;
};

void installNotesProbe() {
    if (startup_probe::keepRunning()) QCoreApplication::instance()->installEventFilter(new NotesFrame);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installNotesProbe)

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--until-notes") == 0) {
        startup_probe::keepRunning() = true;
        argv[1] = argv[0];
        return runApplication(argc - 1, argv + 1);
    }
    return runApplication(argc, argv);
}
