/*
 * Builds the program's one window and handles its buttons, its progress display and its closing.
 * build() creates each section in order and stacks them in a vertical layout. Within each section,
 * the children are placed through an Anchors object given the section's design size and the edges
 * to follow. During a run, AvancarProgresso, processEvents, showPendingCaption and paintTableEnd
 * share the throttle state. When throttling is on, the record caption is stored and painted only
 * when processEvents lets a frame through. Exit and close are routed through running_ and
 * exitAfterRun_, so pressing either during a run lets the run finish before the program ends.
 */
#include "fConverte.h"

#include "Artwork.h"
#include "Copiers.h"
#include "Termination.h"
#include "widgets/Anchors.h"
#include "widgets/BevelPanel.h"
#include "widgets/CheckListBox.h"
#include "widgets/DateEdit.h"
#include "widgets/FileNameEdit.h"
#include "widgets/Gauge.h"
#include "widgets/StatusLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// Null until assigned; code that reaches the window through this pointer must not run before then.
TF_Converte* F_Converte = nullptr;

namespace {

// Outer size of the window, frame included where the window system draws one.
constexpr QSize kWindowSize(538, 479);
// Width the children were laid out for.
constexpr int kDesignWidth = 530;
const QColor kNavy(0, 0, 128);

// The font is set in pixels, so text keeps its size against the pixel layout. The families form a
// fallback chain: the family asked for, then Arial, then Liberation Sans.
QFont arial(int pixels, bool bold = false, const QString& family = QStringLiteral("Arial")) {
    QFont f(family);
    f.setFamilies({family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    // Plain text keeps a caption that contains markup characters from being taken as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

void setColor(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

QLabel* makePicture(QWidget* parent, const char* name, const QPixmap& pixmap) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setPixmap(pixmap);
    // The pixmap stretches to whatever size the label is given.
    l->setScaledContents(true);
    return l;
}

QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& title, int height) {
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    // The fixed height keeps the layout from stretching the group; the resize gives it its design
    // size before the layout sizes it.
    g->setFixedHeight(height);
    g->resize(kDesignWidth, height);
    return g;
}

} // namespace

// Delegates to the other constructor with the system's short date format.
TF_Converte::TF_Converte(QWidget* parent) : TF_Converte(ShortDateFormat::system(), parent) {}

TF_Converte::TF_Converte(const ShortDateFormat& dateFormat, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    build(dateFormat);
}

void TF_Converte::build(const ShortDateFormat& dateFormat) {
    setObjectName(QStringLiteral("F_Converte"));
    setWindowTitle(QStringLiteral("Mudabase"));
    setFont(arial(11));
    // This is the outer size; showEvent later takes the frame off the client area.
    resize(kWindowSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The build functions create the widgets that the layout and the tab order below use, so they
    // must run first.
    buildBanner();
    buildTables();
    buildTarget();
    buildPeriod(dateFormat);
    buildProgress();
    buildToolbar();

    column->addWidget(Panel1);
    column->addWidget(GroupBox1);
    column->addWidget(GroupBox2);
    column->addWidget(GroupBox3);
    // The stretch takes any extra height, keeping the status lines, gauges and toolbar at the
    // bottom.
    column->addStretch(1);
    column->addWidget(LabelSTATUS);
    column->addWidget(Gauge1);
    column->addWidget(LabelSTATUS_TAB);
    column->addWidget(Gauge2);
    column->addWidget(ToolBar1);

    setTabOrder(sCheckListBox1, CheckBoxEXCLUIR1);
    setTabOrder(CheckBoxEXCLUIR1, EditPATH1);
    setTabOrder(EditPATH1, EditDATA_INI);
    setTabOrder(EditDATA_INI, EditDATA_FIN);
    setTabOrder(EditDATA_FIN, ButIniciar);
    setTabOrder(ButIniciar, ButCancelar);
    setTabOrder(ButCancelar, ButSair);
    sCheckListBox1->setFocus();

    connect(ButIniciar, &QPushButton::clicked, this, &TF_Converte::ButIniciarClick);
    connect(ButCancelar, &QPushButton::clicked, this, &TF_Converte::ButCancelarClick);
    connect(ButSair, &QPushButton::clicked, this, &TF_Converte::ButSairClick);
}

void TF_Converte::buildBanner() {
    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(75);
    Panel1->resize(kDesignWidth, 75);
    Panel1->setFont(arial(15, false, QStringLiteral("Arial Narrow")));
    auto* anchors = new Anchors(Panel1, QSize(kDesignWidth, 75));
    const Qt::Edges all = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;

    // The pixmap is drawn at the same size as its place rectangle, so at design size it shows
    // unscaled.
    Image3 = makePicture(Panel1, "Image3", artwork::banner(QSize(526, 71)));
    anchors->place(Image3, QRect(2, 2, 526, 71), all);
    Image1 = makePicture(Panel1, "Image1", artwork::logo(70));
    anchors->place(Image1, QRect(5, 3, 70, 70));

    LabelSISTEMA = makeLabel(Panel1, "LabelSISTEMA", QStringLiteral("Pexa - Cobrança de Honorários"));
    LabelSISTEMA->setFont(arial(21, true, QStringLiteral("Arial Black")));
    LabelSISTEMA->setAlignment(Qt::AlignCenter);
    anchors->place(LabelSISTEMA, QRect(75, 12, 358, 30), all);

    Label1 = makeLabel(Panel1, "Label1",
                       QStringLiteral("Transferência de dados de base Paradox para base Firebird"));
    Label1->setFont(arial(12, true));
    Label1->setAlignment(Qt::AlignCenter);
    anchors->place(Label1, QRect(84, 39, 339, 15), all);

    // autoFillBackground is needed for the white Window colour to be painted at all; the title is
    // navy and the subtitle black.
    for (QLabel* l : {LabelSISTEMA, Label1}) {
        setColor(l, QPalette::Window, Qt::white);
        setColor(l, QPalette::WindowText, l == LabelSISTEMA ? kNavy : QColor(Qt::black));
        l->setAutoFillBackground(true);
    }

    Image2 = makePicture(Panel1, "Image2", artwork::flame(50));
    // Anchored only at the top and right, the flame keeps its size and follows the right edge.
    anchors->place(Image2, QRect(440, 11, 50, 50), Qt::TopEdge | Qt::RightEdge);
}

void TF_Converte::buildTables() {
    GroupBox1 =
        makeGroup(this, "GroupBox1",
                  QStringLiteral(" Marque as tabelas para transferir os dados para a base Firebird: "), 126);
    auto* anchors = new Anchors(GroupBox1, QSize(kDesignWidth, 126));
    sCheckListBox1 = new CheckListBox(GroupBox1);
    sCheckListBox1->setObjectName(QStringLiteral("sCheckListBox1"));
    QStringList items;
    // Items keep the order of listedTables(), so list row i stands for table i; the run host asks
    // isTicked by that position.
    for (const ListedTable& t : listedTables())
        items << t.text;
    sCheckListBox1->setItems(items);
    sCheckListBox1->setItemHeight(16);
    sCheckListBox1->setFrameShape(QFrame::Box);
    sCheckListBox1->setFrameShadow(QFrame::Plain);
    sCheckListBox1->setLineWidth(1);
    anchors->place(sCheckListBox1, QRect(2, 16, 526, 108),
                   Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
}

void TF_Converte::buildTarget() {
    GroupBox2 = makeGroup(this, "GroupBox2", QStringLiteral(" Base de dados Firebird destino: "), 85);
    auto* anchors = new Anchors(GroupBox2, QSize(kDesignWidth, 85));

    CheckBoxEXCLUIR1 =
        new QCheckBox(QStringLiteral("Excluir os dados na base de destino antes de tranferir."), GroupBox2);
    CheckBoxEXCLUIR1->setObjectName(QStringLiteral("CheckBoxEXCLUIR1"));
    // Ticked by default: the target is emptied before copying unless the user unticks this.
    CheckBoxEXCLUIR1->setChecked(true);
    CheckBoxEXCLUIR1->setCursor(Qt::PointingHandCursor);
    anchors->place(CheckBoxEXCLUIR1, QRect(9, 16, 320, 17));

    Label2 = makeLabel(
        GroupBox2, "Label2",
        QStringLiteral("Diretório e nome da base de dados Firebird destino: Ex: c:\\dados\\base1.fdb"));
    anchors->place(Label2, QRect(QPoint(9, 34), Label2->sizeHint()));

    EditPATH1 = new FileNameEdit(GroupBox2);
    EditPATH1->setObjectName(QStringLiteral("EditPATH1"));
    EditPATH1->setMaxLength(255);
    EditPATH1->setFilter(QStringLiteral("Base de dados Firebird (*.fdb)|*.fdb"));
    EditPATH1->setCursor(Qt::PointingHandCursor);
    anchors->place(EditPATH1, QRect(9, 51, 488, 21), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
}

void TF_Converte::buildPeriod(const ShortDateFormat& dateFormat) {
    GroupBox3 =
        makeGroup(this, "GroupBox3", QStringLiteral(" Informe as datas para transferência dos dados: "), 55);
    auto* anchors = new Anchors(GroupBox3, QSize(kDesignWidth, 55));

    Label3 = makeLabel(GroupBox3, "Label3", QStringLiteral("Período:"));
    anchors->place(Label3, QRect(QPoint(16, 24), Label3->sizeHint()));

    EditDATA_INI = new DateEdit(dateFormat, GroupBox3);
    EditDATA_INI->setObjectName(QStringLiteral("EditDATA_INI"));
    anchors->place(EditDATA_INI, QRect(60, 20, 92, 21));

    Label4 = makeLabel(GroupBox3, "Label4", QStringLiteral("a"));
    anchors->place(Label4, QRect(QPoint(156, 24), Label4->sizeHint()));

    EditDATA_FIN = new DateEdit(dateFormat, GroupBox3);
    EditDATA_FIN->setObjectName(QStringLiteral("EditDATA_FIN"));
    anchors->place(EditDATA_FIN, QRect(170, 20, 92, 21));

    for (DateEdit* e : {EditDATA_INI, EditDATA_FIN})
        e->setFont(arial(12, true));

    Label6 =
        makeLabel(GroupBox3, "Label6",
                  QStringLiteral("No caso da cobrança a data de referencia para transferência será a data de "
                                 "emissão."));
    Label6->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label6->setWordWrap(true);
    // Wraps to two lines within 233 by 28, pinned to the top right of the group.
    anchors->place(Label6, QRect(266, 16, 233, 28), Qt::TopEdge | Qt::RightEdge);
}

void TF_Converte::buildProgress() {
    // Both status lines share a fixed 14-pixel height, bold centred text and navy colour.
    auto statusLabel = [this](const char* name, const QString& text) {
        QLabel* l = new StatusLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setFont(arial(11, true));
        l->setAlignment(Qt::AlignCenter);
        l->setFixedHeight(14);
        setColor(l, QPalette::WindowText, kNavy);
        return l;
    };
    auto gauge = [this](const char* name) {
        auto* g = new Gauge(this);
        g->setObjectName(QLatin1String(name));
        g->setFont(arial(12, true));
        g->setFixedHeight(17);
        g->setColors(kNavy, Qt::white);
        return g;
    };
    LabelSTATUS = statusLabel("LabelSTATUS", QStringLiteral("Processamento"));
    Gauge1 = gauge("Gauge1");
    LabelSTATUS_TAB = statusLabel("LabelSTATUS_TAB", QStringLiteral("Tabelas"));
    Gauge2 = gauge("Gauge2");
}

void TF_Converte::buildToolbar() {
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(40);
    auto* row = new QHBoxLayout(ToolBar1);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    auto button = [this, row](const char* name, const QString& text, const QString& hint, const QIcon& icon) {
        auto* b = new QPushButton(icon, text, ToolBar1);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setFixedSize(85, 34);
        b->setIconSize(QSize(24, 24));
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    ButIniciar = button("ButIniciar", QStringLiteral("&Iniciar"),
                        QStringLiteral("Confirma a transferência de registros entre as bases de dados."),
                        artwork::startIcon());
    ButCancelar = button("ButCancelar", QStringLiteral("&Cancelar"),
                         QStringLiteral("Limpa os campos do formulário"), artwork::clearIcon());
    ButSair = button("ButSair", QStringLiteral("&Sair"), QStringLiteral("Encerra a aplicação"),
                     artwork::exitIcon());
    // The stretch keeps the three buttons packed at the left.
    row->addStretch(1);
}

// Gauge2 always steps at once. Throttled, only the suffix is stored, and the counts are read when
// the caption is shown. For example, three calls between frames with a maximum of 500 show just
// "Transferindo registro 3 de 500…".
void TF_Converte::AvancarProgresso(const QString& suffix) {
    Gauge2->addProgress(1);
    if (throttlePaint_) {
        // Shown at the next dispatch, with the progress of the row stepped last.
        pendingSuffix_ = suffix;
        captionPending_ = true;
        return;
    }
    setLabelCaption(LabelSTATUS_TAB, QStringLiteral("Transferindo registro ") +
                                         QString::number(Gauge2->progress()) + QStringLiteral(" de ") +
                                         QString::number(Gauge2->maxValue()) + suffix);
}

void TF_Converte::processEvents() {
    // 16 ms gives about 60 dispatches a second.
    constexpr qint64 kFrameMs = 16;
    if (throttlePaint_) {
        // An invalid timer, as at the start of a table loop, lets the first call through.
        if (lastPaint_.isValid() && lastPaint_.elapsed() < kFrameMs)
            return;
        showPendingCaption();
    }
    // Unthrottled, every call dispatches.
    QCoreApplication::processEvents();
    // The interval is counted from the end of the last dispatch.
    lastPaint_.start();
}

void TF_Converte::showPendingCaption() {
    if (!captionPending_)
        return;
    // The flag is cleared first, so a later call without a new step does nothing.
    captionPending_ = false;
    // setText only queues an update; the processEvents that follows in processEvents or
    // paintTableEnd paints it.
    LabelSTATUS_TAB->setText(QStringLiteral("Transferindo registro ") + QString::number(Gauge2->progress()) +
                             QStringLiteral(" de ") + QString::number(Gauge2->maxValue()) + pendingSuffix_);
}

void TF_Converte::setLabelCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    // repaint() paints at once instead of queuing, so the caption shows even while the caller
    // keeps the event loop from running.
    label->repaint();
}

void TF_Converte::ButCancelarClick() {
    // The table list's ticks are left as they are.
    CheckBoxEXCLUIR1->setChecked(false);
    EditDATA_INI->clear();
    EditDATA_FIN->clear();
    EditPATH1->clear();
}

void TF_Converte::ButSairClick() {
    // During a run a quit would be dropped (the window refuses to close until the run is over) and a
    // termination request would hide the boxes of the tables still to come: the end of the run ends the
    // program instead.
    if (running_) {
        // ButIniciarClick reads this flag once the run ends.
        exitAfterRun_ = true;
        return;
    }
    termination::request();
}

void TF_Converte::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Ignoring the event keeps the window open until the run is over.
        event->ignore();
        ButSairClick();
        return;
    }
    QWidget::closeEvent(event);
}

void TF_Converte::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show centres the window and corrects for the frame.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    centreOnScreen();
    // The window manager adds its frame only after the window is mapped; shrink the client area then so
    // that the outer size stays as designed.
    QTimer::singleShot(0, this, [this] {
        // For example, a frame adding 8 by 31 leaves a 530 by 448 client area, which is the design
        // width.
        const QSize frame = frameGeometry().size() - geometry().size();
        // With no frame, as on a frameless or offscreen platform, the size stays as it is.
        if (frame.width() > 0 || frame.height() > 0) {
            resize(kWindowSize - frame);
            centreOnScreen();
        }
    });
}

void TF_Converte::centreOnScreen() {
    const QScreen* s = screen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QSize outer = frameGeometry().size();
    // Centres the outer frame in the available area, then adds the offset between pos() and the
    // frame's top-left corner. For example, an available area of 1920 by 1040 at the origin and an
    // outer size of 538 by 479 put the frame at (691, 281).
    move(avail.center() - QPoint(outer.width() / 2, outer.height() / 2) +
         (pos() - frameGeometry().topLeft()));
}
