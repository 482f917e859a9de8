/*
 * Turns the arguments after the program name into an Options value or a one-line usage error, and
 * builds the help and version texts. parseArguments walks the arguments once. A bare word sets the
 * command, and each option fills its field directly or through the value and flag helpers. The
 * first error returns at once. Rules that join several options are checked after the loop, because
 * the command word may come last: dry run only for copy, not both --empty and --keep, a target,
 * and a full, ordered period when billing is copied. Table names are matched by position against
 * tableOptionNames, and dates go through parseDate.
 */
#include "ConsoleOptions.h"

#include <QRegularExpression>

namespace console {

// The order matches Options::tables: position 1, cobranca, is the one copiesBilling reads, so
// reordering these names shifts what every --tables list selects.
const std::array<QString, 6>& tableOptionNames() {
    static const std::array<QString, 6> names{QStringLiteral("clientes"),   QStringLiteral("cobranca"),
                                              QStringLiteral("historicos"), QStringLiteral("parametros"),
                                              QStringLiteral("usuarios"),   QStringLiteral("valores")};
    return names;
}

std::optional<QDate> parseDate(const QString& text) {
    // Both patterns are anchored and demand exact digit counts, so 1/1/2009 or 2009-1-1 match
    // neither and give nullopt.
    static const QRegularExpression dmy(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    QDate d;
    if (const auto m = dmy.match(text); m.hasMatch())
        d = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    else if (const auto m2 = ymd.match(text); m2.hasMatch())
        d = QDate(m2.captured(1).toInt(), m2.captured(2).toInt(), m2.captured(3).toInt());
    // A QDate built from out-of-range parts is invalid, so 31/02/2011 passes the pattern but fails
    // here. Text that matches neither pattern leaves d default-constructed, which is also invalid.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

namespace {

// "Cobrança", "COBRANCA" and "cobranca" name the same table.
QString plainName(const QString& s) {
    // Example: "  Cobrança " trims to "Cobrança" and lowercases to "cobrança". Form D then splits
    // ç into c plus a combining cedilla, which the next line removes, leaving "cobranca".
    QString n = s.trimmed().toLower().normalized(QString::NormalizationForm_D);
    // \p{Mn} matches nonspacing marks, which are the accents that decomposition separated from
    // their letters.
    n.remove(QRegularExpression(QStringLiteral("\\p{Mn}")));
    return n;
}

UsageError usage(const QString& text) {
    return {text};
}

} // namespace

std::variant<Options, UsageError> parseArguments(const QStringList& arguments) {
    Options o;
    // An empty list is refused here, so the default Options, whose command is Help, are never
    // returned for it.
    if (arguments.isEmpty())
        return usage(QStringLiteral("falta o comando: copy ou verify"));
    // The command word may come after options: the first argument that is neither an option nor an option's
    // value. Anything else that stands alone is refused.
    std::optional<Command> command;
    // These are kept apart from o.empty, which only holds the last of the two flags, so that the
    // conflict can still be reported after the loop.
    bool sawEmpty = false, sawKeep = false;
    QString fromText, toText;
    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        // Any argument not starting with '-' is a word. A second word, even a repeat of the same
        // command, is refused. Values taken by an option never reach this test, because the value
        // helper advances i past them.
        if (!name.startsWith(QLatin1Char('-'))) {
            if (command)
                return usage(QStringLiteral("argumento inesperado: %1").arg(name));
            if (name == QLatin1String("copy"))
                command = Command::Copy;
            else if (name == QLatin1String("verify"))
                command = Command::Verify;
            else if (name == QLatin1String("help"))
                command = Command::Help;
            else
                return usage(QStringLiteral("comando desconhecido: %1 (use copy ou verify)").arg(name));
            continue;
        }
        std::optional<QString> inlineValue;
        // Only two-dash options split at the first '=': "--from=01/01/2009" gives the name --from
        // and the value 01/01/2009. "-q=x" stays whole and falls through to the unknown-option
        // error.
        if (name.startsWith(QLatin1String("--")) && name.contains(QLatin1Char('='))) {
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        // The option's value: after '=' or the next argument.
        auto value = [&](QString& out) -> std::optional<UsageError> {
            if (inlineValue) {
                out = *inlineValue;
            } else if (i + 1 < arguments.size()) {
                out = arguments[++i];
            } else {
                return usage(QStringLiteral("a opção %1 precisa de um valor").arg(name));
            }
            if (out.isEmpty())
                return usage(QStringLiteral("a opção %1 precisa de um valor").arg(name));
            return std::nullopt;
        };
        // Flags accept no inline value, so "--empty=yes" is a usage error.
        auto flag = [&]() -> std::optional<UsageError> {
            if (inlineValue)
                return usage(QStringLiteral("a opção %1 não leva valor").arg(name));
            return std::nullopt;
        };
        std::optional<UsageError> error;
        // --help and --version end parsing at once. Anything after them is ignored, including what
        // would have been an error; errors in earlier arguments have already returned.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            o.command = Command::Help;
            return o;
        } else if (name == QLatin1String("--version")) {
            o.command = Command::Version;
            return o;
        } else if (name == QLatin1String("--source")) {
            error = value(o.source);
        } else if (name == QLatin1String("--target")) {
            error = value(o.target);
        } else if (name == QLatin1String("--from")) {
            error = value(fromText);
            // The assignment inside the test stores the parsed date, or nullopt, in o.from;
            // nullopt then becomes the invalid-date error.
            if (!error && !(o.from = parseDate(fromText)))
                error = usage(QStringLiteral("data inválida em --from: %1 (use dd/mm/aaaa ou aaaa-mm-dd)")
                                  .arg(fromText));
        } else if (name == QLatin1String("--to")) {
            error = value(toText);
            if (!error && !(o.to = parseDate(toText)))
                error = usage(
                    QStringLiteral("data inválida em --to: %1 (use dd/mm/aaaa ou aaaa-mm-dd)").arg(toText));
        } else if (name == QLatin1String("--tables")) {
            QString list;
            error = value(list);
            if (!error) {
                // A --tables list replaces the default of all six rather than adding to it, and a
                // repeated --tables keeps only its last list.
                o.tables.fill(false);
                // Example: "Clientes, VALORES" splits into "Clientes" and " VALORES", normalizes
                // to clientes and valores, and ticks positions 0 and 5. An empty item, as in
                // "clientes,,valores", matches no name and is refused.
                for (const QString& item : list.split(QLatin1Char(','))) {
                    const QString n = plainName(item);
                    const auto& names = tableOptionNames();
                    const auto it = std::find(names.begin(), names.end(), n);
                    if (it == names.end()) {
                        error = usage(
                            QStringLiteral("tabela desconhecida: %1 (tabelas: %2)")
                                .arg(item.trimmed(),
                                     QStringList(names.begin(), names.end()).join(QStringLiteral(", "))));
                        break;
                    }
                    // The found name's distance from the start of the list is its position in
                    // Options::tables.
                    o.tables[std::size_t(it - names.begin())] = true;
                }
            }
        } else if (name == QLatin1String("--empty")) {
            error = flag();
            // The last of --empty and --keep decides o.empty, but seeing both is refused after the
            // loop anyway.
            o.empty = true;
            sawEmpty = true;
        } else if (name == QLatin1String("--keep")) {
            error = flag();
            o.empty = false;
            sawKeep = true;
        } else if (name == QLatin1String("--commit-every")) {
            QString n;
            error = value(n);
            bool ok = false;
            // toInt fails on non-digits and on values beyond the int range, so "abc" and
            // "99999999999" get the same error as "0" or "-5".
            const int rows = n.toInt(&ok);
            if (!error && (!ok || rows < 1))
                error = usage(
                    QStringLiteral("--commit-every precisa de um número inteiro maior que zero: %1").arg(n));
            if (!error)
                o.commitEvery = rows;
        } else if (name == QLatin1String("--dry-run")) {
            error = flag();
            o.dryRun = true;
        } else if (name == QLatin1String("--report")) {
            QString dir;
            error = value(dir);
            if (!error)
                o.report = dir;
        } else if (name == QLatin1String("--quiet") || name == QLatin1String("-q")) {
            error = flag();
            o.quiet = true;
        } else if (name == QLatin1String("--config")) {
            error = value(o.config);
        } else {
            error = usage(QStringLiteral("opção desconhecida: %1").arg(name));
        }
        if (error)
            return *error;
    }
    // A help word, wherever it stood, discards every option parsed so far and returns default
    // Options, whose command is Help.
    if (command == Command::Help)
        return Options{};
    if (!command)
        return usage(QStringLiteral("falta o comando: copy ou verify"));
    o.command = *command;

    // This is checked only after the loop, because --dry-run may come before the command word.
    if (o.dryRun && o.command != Command::Copy)
        return usage(QStringLiteral("--dry-run é uma opção de copy"));
    if (sawEmpty && sawKeep)
        return usage(QStringLiteral("use --empty ou --keep, não as duas"));
    // Every copy or verify needs a target, while an empty source is left for the caller to
    // resolve.
    if (o.target.isEmpty())
        return usage(
            QStringLiteral("falta a base de destino: --target ARQUIVO ou --target servidor[/porta]:arquivo"));
    // The period is required only while cobranca is ticked. Without it, --from and --to are still
    // parsed and kept, but their order is not checked.
    if (o.copiesBilling()) {
        if (!o.from || !o.to)
            return usage(
                QStringLiteral("a cobrança precisa do período: --from DATA --to DATA (ou deixe-a fora "
                               "com --tables)"));
        // Equal days pass as a one-day period. The error quotes both dates as they were typed, not
        // reformatted.
        if (*o.from > *o.to)
            return usage(
                QStringLiteral("período invertido: --from %1 é depois de --to %2").arg(fromText, toText));
    }
    return o;
}

// The path style is chosen when the program is compiled, not from anything read at run time.
QString helpText() {
#ifdef Q_OS_WIN
    return helpText(PathStyle::Windows);
#else
    return helpText(PathStyle::Unix);
#endif
}

QString helpText(PathStyle paths) {
    // The examples name folders the way the user's system writes them.
    const QString examples =
        paths == PathStyle::Windows
            ? QStringLiteral(
                  "  mudabase copy --source C:\\Pexa\\Dados --target C:\\Dados\\base1.fdb --from 01/01/2009 "
                  "--to 31/12/2011\n"
                  "  mudabase copy --target servidor/3050:C:\\Dados\\base1.fdb --tables clientes,valores "
                  "--empty\n"
                  "  mudabase copy --target base1.fdb --from 2009-01-01 --to 2011-12-31 --commit-every 1000\n"
                  "  mudabase copy --target \"C:\\Dados\\Cobrança 2011.fdb\" --from 01/01/2009 --to "
                  "31/12/2011 --empty --dry-run\n"
                  "  mudabase verify --target C:\\Dados\\base1.fdb --from 01/01/2009 --to 31/12/2011\n")
            : QStringLiteral(
                  "  mudabase copy --source /dados/pexa --target /dados/base1.fdb --from 01/01/2009 --to "
                  "31/12/2011\n"
                  "  mudabase copy --target servidor/3050:/dados/base1.fdb --tables clientes,valores "
                  "--empty\n"
                  "  mudabase copy --target base1.fdb --from 2009-01-01 --to 2011-12-31 --commit-every 1000\n"
                  "  mudabase copy --target /dados/base1.fdb --from 01/01/2009 --to 31/12/2011 --empty "
                  "--dry-run\n"
                  "  mudabase verify --target /dados/base1.fdb --from 01/01/2009 --to 31/12/2011\n");
    return QStringLiteral(
               "Uso: mudabase copy   --target BASE [opções]\n"
               "     mudabase verify --target BASE [opções]\n"
               "     mudabase        (sem comando: abre a janela; sem tela, diz isso e sai com 1)\n"
               "As opções podem vir antes ou depois do comando.\n"
               "\n"
               "copy    copia as tabelas Paradox do sistema Pexa para a base Firebird, como a janela.\n"
               "verify  compara as tabelas de origem com a base de destino, sem gravar nada nela.\n"
               "\n"
               "Opções:\n"
               "  --source PASTA        pasta das tabelas Paradox (padrão: AliasPexa da configuração)\n"
               "  --target BASE         arquivo da base Firebird (motor embutido) ou "
               "servidor[/porta]:arquivo\n"
               "  --from DATA           início do período da cobrança (dd/mm/aaaa ou aaaa-mm-dd)\n"
               "  --to DATA             fim do período da cobrança; --from e --to são obrigatórios quando\n"
               "                        a cobrança é copiada (data de emissão, os dois dias incluídos;\n"
               "                        as datas valem como escritas, qualquer que seja o idioma do "
               "sistema)\n"
               "  --tables LISTA        tabelas separadas por vírgula: clientes, cobranca, historicos,\n"
               "                        parametros, usuarios, valores (padrão: todas)\n"
               "  --empty               esvazia cada tabela de destino antes de copiar\n"
               "  --keep                mantém o que a base de destino já tem (padrão)\n"
               "  --commit-every N      grava (commit) a cada N linhas; padrão: CommitEvery da\n"
               "                        configuração, 1 = uma transação por linha\n"
               "  --dry-run             simulação: faz a cópia inteira (mesmas tabelas, período,\n"
               "                        esvaziamento e verificações) numa só transação e a desfaz no\n"
               "                        fim; nada é gravado. O relatório lista exatamente as linhas\n"
               "                        que a base recusaria e as que ficariam de fora. Custo: a\n"
               "                        transação fica aberta a execução inteira (num servidor, quem\n"
               "                        mudar as mesmas linhas espera ou recebe conflito). Não desfaz\n"
               "                        valores de geradores avançados por gatilhos da base.\n"
               "  --report PASTA        pasta dos relatórios (padrão: [Report] Folder da configuração)\n"
               "  --quiet               sem progresso; só erros e o resultado\n"
               "  --config ARQUIVO      arquivo de configuração, que precisa existir (padrão: "
               "MUDABASE_CONFIG)\n"
               "  --help                esta ajuda\n"
               "  --version             a versão do programa\n"
               "\n"
               "Exemplos:\n") +
           examples +
           QStringLiteral(
               "\n"
               "Uma cópia que encontra outra cópia do Mudabase conectada à mesma base não começa (saída 1).\n"
               "Avisos (arquivos de bloqueio do sistema antigo na pasta de origem) aparecem no terminal e a\n"
               "última linha diz \"Concluído com avisos\".\n"
               "verify identifica os usuários pelo nome, nunca pela senha; caracteres de controle nos "
               "valores\n"
               "aparecem como \\xHH.\n"
               "\n"
               "Saída: 0 tudo gravado (ou, em verify, tudo confere); 3 terminou, mas linhas foram "
               "recusadas,\n"
               "não gravadas ou cobranças sem EMISSAO ficaram fora (em verify: há diferenças); 1 uma tabela\n"
               "ou a abertura falhou (em verify: também o relatório que não pôde ser gravado); 2 uso "
               "incorreto,\n"
               "arquivo de configuração inexistente ou CommitEvery ilegível. Com --dry-run, os mesmos "
               "códigos que a\n"
               "cópia real daria.\n");
}

QString versionText() {
    // The preprocessor joins MUDABASE_VERSION to the adjacent literals, so it must be defined at
    // build time as a quoted string.
    return QStringLiteral("mudabase " MUDABASE_VERSION "\n");
}

} // namespace console
