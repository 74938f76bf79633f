// Name banks of the content build (see NameBank.h). Every part below is ours;
// the parts are short so that the names they make read like a country's own
// without copying anyone's.
#include "NameBank.h"

namespace tavrin::content {

namespace {
// Supplies the raw material for invented names and the functions that join it into surnames, towns
// and clubs. Two constant tables hold the data: one bank of name parts per culture, and a list of
// nations that each point at a culture by number. Each enumerator here equals the position of its
// bank in the culture table, so the two orders must stay in step; a bank inserted in only one of
// them would give the nations after it the wrong names. The joining functions keep no state: they
// take one bank and draw from the caller's generator, which moves on with each draw.
enum CultureId {
    Hispanic, Lusophone, Italian, French, Germanic, Dutch, English, Nordic, WestSlavic, SouthSlavic,
    EastEuropean, Turkish, WestAfrican, Arabic, Japanese, Korean, Chinese, Greek, Hungarian, Romanian
};
}

// Each bank is filled by position, with no field names to catch a slip: first names, surname
// starts and ends, town starts and ends, then the words before and after a club's town. Swapping
// two lists still compiles, as they all hold strings. Spaces are part of the data: "van der " ends
// with one and " Verde" begins with one, because the surname and town functions join parts without
// a separator. An empty string is a real entry meaning "nothing here"; Arabic surname starts hold
// three among six entries, so an even pick leaves the prefix out half the time.
const std::vector<Culture>& cultures() {
    static const std::vector<Culture> c{
        // Hispanic
        {{"Mateo", "Iker", "Dario", "Julian", "Tomas", "Adrian", "Nicolas", "Gonzalo", "Ruben", "Alvaro",
          "Emilio", "Santiago", "Marcos", "Ivan", "Joaquin", "Rodrigo", "Fermin", "Lisandro", "Benicio", "Hector"},
         {"Val", "Mor", "Gar", "Cas", "Ren", "Bel", "Cor", "Est", "Fer", "Lor", "Nav", "Ort", "Pas", "Quin",
          "Ros", "Sal", "Tor", "Ver", "Zam", "Bar", "Cab", "Dur", "Esc", "Ibar", "Lez", "Mend", "Arr", "Olm"},
         {"ero", "ado", "illa", "ente", "ano", "edo", "ino", "uez", "ega", "ares", "ondo",
          "uera", "asco", "elo", "ida", "oza"},
         {"Val", "Mor", "Cast", "Alc", "Bel", "Sant", "Mir", "Olm", "Ter", "Vill", "Ser", "Alm", "Cor", "Fuen"},
         {"era", "ona", "ada", "illo", "oria", "alba", "ares", "ejo", "uela", "anca", "orte"},
         {"Real", "Atletico", "Deportivo", "Sporting", "Union", "Racing", "CD", "Club"},
         {"CF", "FC"}},
        // Lusophone
        {{"Joao", "Tiago", "Rafael", "Diogo", "Caio", "Thiago", "Bruno", "Vitor", "Gabriel", "Renan",
          "Otavio", "Leandro", "Murilo", "Danilo", "Wesley", "Everton", "Nuno", "Andre", "Felipe", "Igor"},
         {"Mour", "Fer", "Cal", "Bran", "Pint", "Fons", "Sarm", "Bor", "Ram", "Queir", "Lob",
          "Amar", "Gued", "Vasc", "Serr", "Mach"},
         {"eira", "inho", "ado", "alho", "ares", "ento", "oso", "undo", "eiro", "ista", "elo", "ao",
          "anha"},
         {"Porta", "Vila", "Bela", "Santa", "Rio", "Ouro", "Campo", "Serra", "Praia"},
         {" Verde", " Branca", " Flor", " do Sul", " Serena", " Dourada", " Alta"},
         {"Sporting", "Uniao", "Academica", "Desportivo", "Atletico", "Esporte"},
         {"FC", "EC"}},
        // Italian
        {{"Lorenzo", "Matteo", "Davide", "Federico", "Riccardo", "Alessio", "Tommaso", "Simone", "Niccolo",
          "Gianluca", "Emanuele", "Filippo", "Marco", "Stefano", "Andrea", "Pietro", "Raffaele", "Dario"},
         {"Bell", "Cost", "Marin", "Fer", "Lomb", "Ross", "Ricc", "Sant", "Gall", "Fior", "Brun", "Mazz",
          "Vent", "Cald", "Pell", "Serr", "Tort", "Capr"},
         {"ini", "ello", "etti", "ucci", "oni", "ari", "ato", "esi", "azzi", "otti", "ano", "ardi", "ieri"},
         {"Cor", "Ven", "Sal", "Mon", "Tor", "Lu", "Bel", "Ros", "Ter", "Fal", "Cas", "Pra"},
         {"ano", "ella", "ona", "etto", "ara", "igo", "enza", "ora", "essa"},
         {"AC", "US", "Sporting", "Virtus", "Atletico", "Pro", "Real"},
         {"Calcio", "FC"}},
        // French
        {{"Theo", "Lucas", "Hugo", "Mathis", "Enzo", "Nathan", "Bastien", "Yanis", "Quentin", "Maxime",
          "Loic", "Romain", "Clement", "Jules", "Adrien", "Florian", "Remi", "Killian", "Gael", "Axel"},
         {"Dur", "Mor", "Lef", "Bout", "Gir", "Chev", "Roux", "Marc", "Fourn", "Lam", "Ber", "Dub", "Gaut",
          "Perr", "Vass", "Roch", "Delam"},
         {"and", "eau", "ier", "ot", "ard", "elle", "in", "ais", "ault", "ette", "oux", "ien", "ois"},
         {"Sar", "Mont", "Bel", "Char", "Ven", "Roch", "Lur", "Val", "Beau", "Font", "Mar"},
         {"lenne", "ville", "ac", "eux", "ieres", "elle", "ois", "mont", "court", "anne"},
         {"Olympique", "FC", "AS", "Stade", "Racing", "US", "SC"},
         {"FC", "Athletic"}},
        // Germanic
        {{"Lukas", "Jonas", "Felix", "Niklas", "Leon", "Maximilian", "Tobias", "Florian", "Julian", "Moritz",
          "Fabian", "Jannik", "Malte", "Henrik", "Lennart", "Timo", "Kilian", "Marvin", "Dominik", "Nico"},
         {"Brand", "Hoff", "Wein", "Stein", "Berg", "Kess", "Lind", "Ober", "Wald", "Kirch", "Hart", "Rein",
          "Sommer", "Vogt", "Eck", "Fried", "Gross", "Hein"},
         {"mann", "ler", "ner", "berg", "hardt", "bauer", "hofer", "ke", "mayer", "sen", "inger", "feld",
          "rich", "wald"},
         {"Hal", "Wer", "Brem", "Lind", "Rott", "Stein", "Wald", "Kirch", "Alt", "Neu", "Ros"},
         {"hausen", "berg", "burg", "dorf", "heim", "feld", "stadt", "au", "bach", "furt"},
         {"FC", "SV", "VfB", "TSV", "Eintracht", "Fortuna", "Union", "SpVgg"},
         {"04", "FC", "1899"}},
        // Dutch
        {{"Daan", "Sem", "Bram", "Jesse", "Thijs", "Ruben", "Joost", "Stijn", "Milan", "Luuk", "Koen",
          "Niels", "Jasper", "Wout", "Teun", "Sander", "Bas", "Floris"},
         {"van der ", "de ", "van ", "ter ", "", ""},
         {"Berg", "Meer", "Hoeven", "Wal", "Broek", "Linde", "Veld", "Haar", "Bosch", "Molen",
          "Kamp", "Leeuw", "Vliet", "Brink", "Hout"},
         {"Zand", "Hoog", "Veen", "Dor", "Rijn", "Wad", "Breu", "Oost", "West", "Noord", "Harl"},
         {"hoven", "kerk", "wijk", "horst", "meer", "stad", "veld", "burg", "lo"},
         {"FC", "SC", "VV", "Go", "Sparta", "Vitesse"},
         {"FC", "Boys"}},
        // English
        {{"Jack", "Harry", "Oliver", "Charlie", "George", "Alfie", "Callum", "Reece", "Connor", "Jamie",
          "Lewis", "Owen", "Ryan", "Kieran", "Mason", "Declan", "Ethan", "Tyler", "Jordan", "Liam"},
         {"Ash", "Brad", "Thorn", "Wex", "Kings", "Marl", "Hol", "Red", "Stan", "Wil", "Black", "Cran", "Fair",
          "Hart", "Lang", "Mill", "Pen", "Rad", "Whit", "Sel"},
         {"ford", "bury", "ton", "wick", "ley", "field", "more", "ham", "brook", "well", "wood", "worth",
          "by", "stone"},
         {"Thorn", "Wex", "Marl", "Holm", "Elm", "Fen", "Grim", "Lark", "Cran", "Wyre", "Bram", "Tarn",
          "Quill", "Heth"},
         {"bury", "wick", "mouth", "brook", "gate", "ley", "stow", "combe", "hurst", "wold"},
         {"Athletic", "Real", "Sporting", "AFC"},
         {"United", "City", "Rovers", "Athletic", "Town", "Wanderers", "Albion", "County", "FC", "Rangers"}},
        // Nordic
        {{"Erik", "Magnus", "Oskar", "Emil", "Anton", "Viktor", "Sander", "Kasper", "Mikkel", "Jonas",
          "Henrik", "Aksel", "Elias", "Rasmus", "Sindre", "Tobias", "Vidar", "Halvor"},
         {"Lund", "Berg", "Holm", "Dahl", "Strand", "Nord", "Sjo", "Ek", "Lind", "Vik", "Brek", "Fjell",
          "Aas", "Hauk", "Skog"},
         {"gren", "strom", "qvist", "by", "sen", "vik", "stad", "lund", "berg", "dal", "heim", "nes"},
         {"Lund", "Berg", "Holm", "Dahl", "Strand", "Nord", "Vik", "Sol", "Fjor", "Eke"},
         {"by", "vik", "stad", "holm", "sund", "heim", "dal", "borg", "nes"},
         {"IF", "IK", "FK", "BK"},
         {"IF", "FF", "BK"}},
        // WestSlavic
        {{"Jakub", "Kacper", "Szymon", "Filip", "Mateusz", "Ondrej", "Tomas", "Lukas", "Patrik", "Marek",
          "Dominik", "Pavel", "Wojtek", "Bartek", "Radek", "Kamil", "Michal"},
         {"Kowal", "Nowak", "Wisn", "Zielin", "Krawc", "Dvor", "Novot", "Svob", "Horv", "Kral", "Benes",
          "Sadl", "Jabl", "Mazur", "Pawl"},
         {"ski", "czyk", "ek", "ik", "ewski", "owicz", "ny", "cek", "arek", "ina", "ec"},
         {"Bor", "Kras", "Bial", "Star", "Nov", "Vel", "Zel", "Kam"},
         {"ow", "in", "ice", "ava", "any", "ec", "nik", "ovo"},
         {"Lech", "Gornik", "Slavia", "Sparta", "Polonia", "Zaglebie", "Ruch", "Dukla"},
         {"FK", "SK"}},
        // SouthSlavic
        {{"Luka", "Ivan", "Marko", "Nikola", "Stefan", "Filip", "Mateo", "Dusan", "Milos", "Josip", "Ante",
          "Bojan", "Nemanja", "Andrej", "Petar", "Zoran", "Lovro"},
         {"Kov", "Pet", "Mil", "Jov", "Nik", "Rad", "Stan", "Vuk", "Bab", "Mar", "Tom", "Kral", "Ilic", "Dra"},
         {"ovic", "evic", "anovic", "inic", "asevic", "ulic", "ek", "ovski", "ar"},
         {"Nov", "Bel", "Kral", "Zel", "Rad", "Vel", "Star", "Mil", "Pod", "Gor"},
         {"grad", "ovac", "evo", "ica", "jevo", "ane", "nik", "inje"},
         {"NK", "FK", "Dinamo", "Hajduk", "Radnik", "Sloga", "Zeljeznicar"},
         {"FK"}},
        // EastEuropean
        {{"Oleksandr", "Andriy", "Mykola", "Dmytro", "Taras", "Bohdan", "Yaroslav", "Artem", "Vitaliy",
          "Roman", "Denys", "Maksym", "Yuriy", "Serhiy"},
         {"Shev", "Kov", "Bond", "Tkach", "Mel", "Kravch", "Oliy", "Rud", "Sav", "Lys", "Hon", "Zin"},
         {"enko", "aruk", "yuk", "nyk", "ets", "ovych", "ko", "chuk", "iak"},
         {"Zor", "Kam", "Bil", "Zel", "Vol", "Pol", "Cher"},
         {"iany", "ivka", "opil", "hiv", "omyr", "ske", "yn"},
         {"Metalist", "Shakhtar", "Zorya", "Karpaty", "Vorskla", "Dnipro"},
         {"FC"}},
        // Turkish
        {{"Emre", "Burak", "Kerem", "Arda", "Mert", "Baris", "Hakan", "Oguz", "Cenk", "Yusuf", "Kaan",
          "Orkun", "Selim", "Tolga", "Efe", "Umut"},
         {"Yil", "Kar", "Ozt", "Aks", "Dem", "Cel", "Erd", "Kal", "Tas", "Gun", "Sah", "Ars"},
         {"urk", "oy", "ir", "ik", "can", "dag", "han", "soy", "ci", "er", "lan"},
         {"Kara", "Ak", "Yeni", "Eski", "Bay", "Gol", "Dere", "Kizil"},
         {"kent", "koy", "dag", "su", "ova", "yurt"},
         {"", ""},
         {"spor", " Gucu", " Belediyespor", " Genclik"}},
        // WestAfrican
        {{"Kwame", "Moussa", "Ibrahima", "Seydou", "Kofi", "Chidi", "Emeka", "Yaw", "Abdou", "Cheikh",
          "Obinna", "Kelechi", "Fode", "Lamine", "Amadou", "Ousmane", "Tunde", "Kojo", "Bakary"},
         {"Dia", "Kou", "Ba", "Tra", "Nwa", "Oko", "Asa", "Man", "Kei", "Ade", "Son", "Camb", "Tou", "Ndia"},
         {"kite", "bangoura", "nkwo", "for", "deye", "ta", "bayo", "kho", "ssou",
          "gana", "ye"},
         {"Aba", "Kora", "Sika", "Ouro", "Bam", "Dak", "Ile", "Tama"},
         {"ko", "ma", "le", "dougou", "ba", "ri", "ni"},
         {"AS", "Stade", "Union", "Etoile"},
         {"FC", "United", "Stars"}},
        // Arabic
        {{"Youssef", "Karim", "Hamza", "Omar", "Amine", "Sofiane", "Nabil", "Rachid", "Anas", "Bilal",
          "Ayoub", "Walid", "Tarek", "Ismail", "Hakim", "Mehdi", "Zakaria", "Salem"},
         {"Ben ", "El ", "Al ", "", "", ""},
         {"Amrani", "Idrissi", "Mansour", "Haddad", "Tazi", "Saadi", "Khalil", "Nasri", "Rahmani", "Bakkali",
          "Ferjani", "Toumi", "Ghali", "Ouali"},
         {"Wadi", "Ras", "Bab", "Ain", "Dar", "Sidi", "Bir"},
         {" Saada", " Nour", " Hamra", " Salam", " Kebir", " Amal"},
         {"Wydad", "Raja", "Club", "Olympic", "Ittihad", "Nahda", "Hilal"},
         {"SC", "AC"}},
        // Japanese
        {{"Haruto", "Ren", "Sota", "Yuto", "Kaito", "Riku", "Daiki", "Shota", "Takumi", "Kenta", "Yuma",
          "Koki", "Ryota", "Hiroki", "Sho"},
         {"Taka", "Naka", "Yama", "Kawa", "Mori", "Hoshi", "Fuji", "Ishi", "Matsu", "Kita", "Aki", "Sugi"},
         {"hashi", "mura", "moto", "kawa", "yama", "da", "no", "saki", "shita", "zawa", "gawa", "oka"},
         {"Kita", "Minami", "Nishi", "Higashi", "Aoi", "Sakura"},
         {"hama", "yama", "kawa", "shima", "mura", "zaki"},
         {"", ""},
         {" Sakura", " Blaze", " Storm", " Wings", " Stars", " Tide"}},
        // Korean
        {{"Min-jun", "Seo-jun", "Ji-ho", "Hyun-woo", "Jae-won", "Dong-hyun", "Sung-min", "Woo-jin",
          "Tae-yang", "Joon-ho", "Kang-min", "Do-yoon"},
         {"Kim ", "Lee ", "Park ", "Choi ", "Jung ", "Kang ", "Cho ", "Yoon ", "Jang ", "Lim ", "Han ", "Oh ",
          "Seo ", "Shin ", "Kwon ", "Baek "},
         {"Min-jun", "Seo-jun", "Ji-ho", "Hyun-woo", "Jae-won", "Dong-hyun", "Sung-min", "Woo-jin", "Tae-yang",
          "Joon-ho", "Kang-min", "Do-yoon", "Si-woo", "Ha-jun", "Yu-chan", "Geon-woo", "Eun-ho", "Tae-min"},
         {"Han", "Dong", "Seo", "Nam", "Buk", "Cheon"},
         {"san", "ju", "won", "cheon", "gang"},
         {"", ""},
         {" Tigers", " Dragons", " Phoenix", " Citizen", " United"}},
        // Chinese
        {{"Wei", "Hao", "Jun", "Lei", "Tao", "Bo", "Peng", "Yang", "Chen", "Kai", "Jie", "Long"},
         {"Zhang ", "Wang ", "Liu ", "Zhao ", "Sun ", "Zhou ", "Xu ", "Hu ", "Guo ", "Gao ", "Lin ", "He "},
         {"Wei", "Hao", "Jun", "Tao", "Bo", "Peng", "Yang", "Kai", "Jie", "Long", "Xin", "Rui", "Chao", "Zhen",
          "Yifan", "Haoran", "Zihan", "Mingyu"},
         {"Jin", "Hai", "Shan", "Long", "Tian", "Hua"},
         {"men", "jiang", "zhou", "ning", "yang"},
         {"", ""},
         {" Lions", " Harbour", " Dragons", " Evergreen"}},
        // Greek
        {{"Giorgos", "Nikos", "Kostas", "Dimitris", "Petros", "Vasilis", "Christos", "Stelios", "Thanos",
          "Alexis", "Manolis", "Ilias"},
         {"Pap", "Kara", "Ant", "Nik", "Dim", "Geor", "Vlach", "Kon", "Stav", "Mav"},
         {"adopoulos", "akis", "idis", "opoulos", "ou", "as", "eas", "akos", "elis"},
         {"Ast", "Kal", "Ner", "Pel", "Thal", "Kor"},
         {"eria", "onos", "ios", "ini", "assa"},
         {"Asteras", "Doxa", "Proodos", "Niki"},
         {"FC"}},
        // Hungarian
        {{"Bence", "Levente", "Mate", "Adam", "Daniel", "Balazs", "Gergo", "Zsolt", "Tamas", "Attila",
          "Krisztian", "Dominik"},
         {"Nagy", "Kov", "Szab", "Tot", "Horv", "Var", "Mol", "Fark", "Bal", "Lak"},
         {"acs", "o", "h", "ath", "ga", "nar", "as", "ogh", "atos"},
         {"Bala", "Tisza", "Feher", "Rakos", "Szala"},
         {"falva", "hely", "halom", "liget", "telek"},
         {"Lendulet", "Bajnok", "Tokaj", "Kinizsi"},
         {"FC", "ETO"}},
        // Romanian
        {{"Andrei", "Alexandru", "Mihai", "Razvan", "Cristian", "Florin", "Ionut", "Bogdan", "Vlad",
          "Catalin", "Dragos", "Sorin"},
         {"Pop", "Ion", "Stan", "Rad", "Dum", "Con", "Mar", "Nic", "Lup", "Tud"},
         {"escu", "ovici", "eanu", "ache", "ita", "oiu", "aru", "u"},
         {"Vala", "Dor", "Mun", "Sarb", "Belu", "Casn"},
         {"oveni", "esti", "ina", "ureni", "ita"},
         {"Steaua", "Rapid", "Dinamo", "Universitatea", "Petrolul", "Farul"},
         {"FC"}},
    };
    // The table is built on the first call and lives until the program ends, and being const it
    // never reallocates. Callers may therefore keep a reference to one bank instead of copying its
    // lists.
    return c;
}

// The middle value of each row is the position of a bank in cultures(), written as an enumerator;
// the enum is unscoped, so it turns into a plain number without a cast. Several nations may share
// one bank: Belgium uses French, Switzerland uses Germanic and Jamaica uses English, so their
// names come from the same parts as those of France, Germany and England. A new nation needs only
// a row here if an existing bank suits it; otherwise its bank and enumerator must be added
// together.
const std::vector<NationSeed>& nationSeeds() {
    static const std::vector<NationSeed> n{
        {"England", English, 70},        {"Spain", Hispanic, 70},         {"Germany", Germanic, 65},
        {"France", French, 70},          {"Italy", Italian, 60},          {"Brazil", Lusophone, 55},
        {"Argentina", Hispanic, 50},     {"Portugal", Lusophone, 35},     {"Netherlands", Dutch, 35},
        {"Belgium", French, 25},         {"Scotland", English, 18},       {"Wales", English, 8},
        {"Republic of Ireland", English, 10}, {"Northern Ireland", English, 5}, {"United States", English, 22},
        {"Canada", English, 8},          {"Australia", English, 8},       {"Mexico", Hispanic, 18},
        {"Colombia", Hispanic, 16},      {"Uruguay", Hispanic, 12},       {"Chile", Hispanic, 9},
        {"Peru", Hispanic, 5},           {"Ecuador", Hispanic, 6},        {"Paraguay", Hispanic, 5},
        {"Venezuela", Hispanic, 4},      {"Costa Rica", Hispanic, 3},     {"Switzerland", Germanic, 12},
        {"Austria", Germanic, 14},       {"Sweden", Nordic, 15},          {"Norway", Nordic, 13},
        {"Denmark", Nordic, 15},         {"Iceland", Nordic, 3},          {"Finland", Nordic, 4},
        {"Poland", WestSlavic, 18},      {"Czech Republic", WestSlavic, 12}, {"Slovakia", WestSlavic, 6},
        {"Croatia", SouthSlavic, 14},    {"Serbia", SouthSlavic, 13},     {"Slovenia", SouthSlavic, 5},
        {"Bosnia and Herzegovina", SouthSlavic, 5}, {"North Macedonia", SouthSlavic, 3},
        {"Montenegro", SouthSlavic, 3},  {"Ukraine", EastEuropean, 11},   {"Romania", Romanian, 8},
        {"Hungary", Hungarian, 7},       {"Greece", Greek, 8},            {"Turkey", Turkish, 18},
        {"Senegal", WestAfrican, 12},    {"Ivory Coast", WestAfrican, 11}, {"Ghana", WestAfrican, 10},
        {"Nigeria", WestAfrican, 12},    {"Cameroon", WestAfrican, 8},    {"Mali", WestAfrican, 6},
        {"Morocco", Arabic, 12},         {"Algeria", Arabic, 9},          {"Tunisia", Arabic, 5},
        {"Egypt", Arabic, 6},            {"Japan", Japanese, 14},         {"Korea Republic", Korean, 10},
        {"China PR", Chinese, 6},        {"Jamaica", English, 3},
    };
    // This has the same lifetime as the culture table. The rows hold positions rather than
    // pointers into that table, so it doesn't matter which of the two is built first.
    return n;
}

// Draws one start and one end independently, so any start can meet any end of the same culture,
// and a new part must read well with every partner. Nothing remembers earlier results, so repeats
// can occur: Korean has 16 starts and 18 ends, which gives 288 combinations. A caller that needs
// distinct names has to check for that itself.
std::string makeSurname(const Culture& c, Rng& rng) {
    // The parts are joined exactly as stored. "Kowal" and "ski" give "Kowalski", while "Kim " and
    // "Min-jun" give "Kim Min-jun", because the space sits in the start. Adding a separator here
    // would split the first kind and double the space in the second. Nothing is trimmed either, so
    // a start that ends with a space relies on its ends never being empty.
    return rng.pick(c.surnameStart) + rng.pick(c.surnameEnd);
}

// Works like makeSurname but on the town lists, and is also the first step of makeClubName. The
// choice is small for some cultures: Hungarian has 5 starts and 5 ends, so only 25 towns, and
// repeats come quickly when many are drawn.
std::string makeTown(const Culture& c, Rng& rng) {
    // An end with a leading space makes a two-word town, such as "Vila" and " Serena" giving "Vila
    // Serena"; an end without one is glued on, such as "Hal" and "heim" giving "Halheim".
    std::string t = rng.pick(c.townStart) + rng.pick(c.townEnd);
    // Parts may begin with a space for two-word towns ("Porto" + " Alegre").
    while (!t.empty() && t[0] == ' ') t.erase(0, 1);
    // Only spaces at the front have been removed; the one between two words stays, so callers must
    // not assume that a town is a single word.
    return t;
}

// Builds the name around a town, with either a word before it or a word after it, never both.
// Which form is used depends on the bank and on a coin flip, so the number of draws differs from
// call to call. Since the generator is shared with the caller, adding, removing or reordering a
// draw here changes not just this name but whatever is drawn afterwards from the same seed. As
// with towns, the result may repeat: Chinese allows 30 towns with 4 suffixes, or 120 names.
std::string makeClubName(const Culture& c, Rng& rng) {
    // Drawn first because each path below needs it, including those that add no prefix.
    std::string town = makeTown(c, rng);
    // This draw is made even when the prefix ends up unused. Turkish, Japanese, Korean and Chinese
    // list only empty strings here, so their clubs always take the suffix path.
    std::string before = rng.pick(c.clubBefore);
    // The order of the two tests matters: an empty prefix stops the check before the coin flip, so
    // no chance is drawn for it. For other cultures about half the clubs return here, for example
    // "Club Wadi Nour", and no suffix is drawn.
    if (!before.empty() && rng.chance(0.5)) return before + " " + town;
    // Reached when the prefix was empty or the flip failed. In the second case the prefix already
    // drawn is dropped.
    std::string after = rng.pick(c.clubAfter);
    // An empty suffix has to leave here. It would match neither of the first-character tests below
    // and would end up as a town with a trailing space.
    if (after.empty()) return town;
    // Suffixes that start with a letter are glued on ("Karakent" + "spor").
    if (after[0] == ' ') return town + after;
    // Only a lowercase a to z counts as a glued ending. The test looks at a single byte, so a
    // suffix starting with an accented letter would get a space instead.
    if (after[0] >= 'a' && after[0] <= 'z') return town + after;
    // Capitals and digits end up here and get the missing space: "Wexwick" with "United" gives
    // "Wexwick United", and "Halheim" with "04" gives "Halheim 04". The case of a new suffix's
    // first letter therefore decides how it is joined.
    return town + " " + after;
}

} // namespace tavrin::content
