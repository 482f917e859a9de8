#!/usr/bin/env bash
# The real program, clicked through one whole run on the demo data under a private X server:
# tick the six tables, untick the emptying, type the period and the target path, press Iniciar, answer Sim, wait for the program
# to end; then check its exit code and, with isql-fb, what reached the six target tables.
#
# usage: demo-run.sh PATH/TO/mudabase
# MUDABASE_BUILD_DIR names the build tree whose fixture writer makes the demo data. Exits 77 (skipped) when
# Xvfb or xdotool is missing. On a failure the screen is saved as demo-run-failure.png in the current folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
app="$1"

# shellcheck source-path=SCRIPTDIR source=session.sh
source "$here/session.sh"
session_begin demo-run isql-fb import

demo="$work/demo"
bash "$root/scripts/make-demo.sh" "$demo" >"$work/make-demo.log" 2>&1 ||
    fail "make-demo.sh: $(cat "$work/make-demo.log")"

query() {
    FIREBIRD_LOCK="$demo/lock" isql-fb -q -user SYSDBA -ch UTF8 "$demo/target.fdb" 2>&1
}
# The value code A002 is already in the target (emptying is turned off): the run's A002 is refused.
query <<'SQL' >/dev/null
INSERT INTO VALORES (CODIGO_HO, VR_HONORA) VALUES ('A002', 1);
COMMIT;
SQL

start_xvfb
echo "X server on $DISPLAY"
start_app "$app" "$demo"
find_main_window

tick_all_tables
toggle_emptying
# The demo's billing rows were issued from 30/12/2009 to 30/04/2010; one has no issue date.
type_inputs 01012009 31122011 "$demo/target.fdb"
press_iniciar
answer_yes
wait_app_exit 180
echo "program ended with exit code $app_status"
((app_status == 0)) || fail "exit code $app_status; output: $(cat "$work/app.log")"

counts=$(query <<'SQL' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
SET HEADING OFF;
SELECT (SELECT COUNT(*) FROM CLIENTES), (SELECT COUNT(*) FROM COBRANCA), (SELECT COUNT(*) FROM HISTORIC),
       (SELECT COUNT(*) FROM PARA_SIS), (SELECT COUNT(*) FROM PSWPEXA), (SELECT COUNT(*) FROM VALORES)
FROM RDB$DATABASE;
SQL
)
echo "rows in CLIENTES COBRANCA HISTORIC PARA_SIS PSWPEXA VALORES: $counts"
# Every row of the five small tables; of the 12 billing rows, the 11 with an issue date in the period.
[[ "$counts" == "7 11 6 1 3 5" ]] || fail "row counts: expected 7 11 6 1 3 5, got: $counts"

accented=$(query <<'SQL' | sed 's/[[:space:]]*$//' | grep -v '^$'
SET HEADING OFF;
SELECT TRIM(NOMEUSUARIO) FROM PSWPEXA WHERE SENHAUSUARIO = 'OPE002';
SELECT TRIM(OBS2) FROM COBRANCA WHERE COD_CLI = '003' AND MES = 'FEVEREIRO';
SELECT TRIM(K_CIDADE) FROM PARA_SIS;
SQL
)
expected=$'José Estêvão Araújo\nRecebido por Conceição Ávila\nSão Paulo'
[[ "$accented" == "$expected" ]] || fail "accented texts: expected
$expected
got
$accented"
echo "accented texts arrived intact"

# ---- the run's report
report=$(sed -n 's/^Relatório da execução: //p' "$work/app.log" | tail -n 1)
[[ -n "$report" && -f "$report" ]] || fail "no report path on standard error: $(cat "$work/app.log")"
[[ "$report" == "$work/data/"*/reports/*/report.txt ]] || fail "report outside the data location: $report"
echo "report: $report"
folder="$(dirname "$report")"
grep -q '^Valores .* 5 .* 4 .* 1 .* 5$' "$report" || fail "Valores line: $(grep '^Valores' "$report")"
grep -q '^Resultado: NEM TODAS as linhas selecionadas chegaram ao destino' "$report" ||
    fail "result line: $(tail -n 1 "$report")"
grep -q '^VALORES;CODIGO_HO=A002;.*;23000;CODIGO_HO=A002;VR_HONORA=275,5' "$folder/refused.csv" ||
    fail "refused.csv: $(cat "$folder/refused.csv")"
grep -q '^COBRANCA;COD_CLI=002 / MES=JANEIRO / ANO=2010;EMISSAO em branco.*OBS2=Emissão pendente - aguardando João' \
    "$folder/left-out.csv" || fail "left-out.csv: $(cat "$folder/left-out.csv")"
for _ in $(seq 1 50); do
    [[ -s "$work/opened" ]] && break
    sleep 0.1
done
[[ "$(cat "$work/opened" 2>/dev/null)" == "$report" ]] || fail "report not handed to the opener"
echo "the report names the refused and the left-out rows"
echo "PASSED"
