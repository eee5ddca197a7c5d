/*
 * Holds the bunny's spoken lines as string literals and serves them as Qt string lists. Two tables
 * feed it: pools of single lines, each with a key and four tiers, and sequences of two to four
 * lines that belong together. On first use bunnyPools and bunnySequences convert their table
 * through toList and keep the result in a function-local static. bunnyPool searches the pools by
 * key, and forEdge joins those tiers of a pool that suit an edge; sequences bypass both. No set-up
 * call is needed, since each step triggers the one it depends on.
 */
#include "models/companion/bunny_lines.h"

#include <vector>

namespace tavrin::models {

namespace {

// One row of the raw pool table, in which the text can be written as plain literals. It is an
// aggregate without constructors, so the braces in the table fill the key first and the tiers
// second, purely by position; swapping the two fields would break the table. A row owns its four
// vectors but not the characters, which are string literals and last as long as the program.
struct PoolText {
    // Has to be unique and is matched exactly, case included, so "tapNight" and "tapnight" are
    // different keys. A second row with the same key would still be converted and listed by
    // bunnyPools, but bunnyPool would never reach it, because the search stops at the first hit.
    const char* key;
    // Four lists in order of rising edge, the last being the one that shouts. Only the position
    // gives a list its meaning, and nothing checks that a line sits in the right one. A tier may
    // be empty, but its {} has to stay in the table: if "rain" lost the empty braces of its third
    // tier, its shouted line would slide from index 2 + 1 to index 2, and the last tier would
    // silently be empty.
    std::vector<const char*> tiers[4];
};

// The texts, in the overlord's voice. Lower case throughout; only the
// unhinged tier shouts.
const std::vector<PoolText>& poolTexts()
{
    // Filled on the first call and kept until the program ends; if several threads arrive at once,
    // one fills it and the others wait. In "progress", "smug" and "streak" each line carries the
    // mark {n}, and in "long" each line carries {m}. Nothing in this code replaces these marks, so
    // they are still in the lists that forEdge returns. Mind the commas between lines: two
    // literals with no comma between them are joined by the compiler into one long line, without
    // an error.
    static const std::vector<PoolText> pools = {
        {"idle",
         {{
              "phase one of my evil plan: you drink some water.",
              "phase two of my evil plan: you stretch your arms. phase three is a secret.",
              "i have drawn up a sinister scheme. it is called one small task.",
              "the council of bunnies has decreed a short break. i am the council.",
              "my minions report that your water glass looks lonely.",
              "i am plotting. mostly about snacks. also about your next task.",
              "world domination can wait. your shoulders cannot. roll them.",
              "a true villain pauses to blink. try it. very sinister.",
              "i have hidden a tiny task somewhere on this screen. go and find it.",
              "the lair is quiet. perfect conditions for finishing one thing.",
              "my evil laugh needs practice. your to-do list needs one tick.",
              "every great empire began with somebody drinking a glass of water.",
              "i am keeping an eye on you. a soft, fluffy eye.",
              "one small thing now, and the meadow is ours by teatime.",
              "my schemes are very complicated. step one: breathe in. step two: breathe out.",
              "the plan requires a hydrated minion. that is you.",
              "i drew a map of the meadow. it leads to your next task.",
              "i would cackle, but you seem focused. carry on, minion.",
              "my cape is freshly ironed. your list could use the same care.",
              "conquest is just a long list of small things, done one at a time.",
              "i have sent my spies to check on your posture. they say sit up.",
              "somewhere a carrot awaits me. somewhere a task awaits you.",
              "the evil plan runs smoothly when the minion takes breaks.",
              "i have reviewed your day. it needs exactly one more small victory.",
              "let it be known that this bunny believes in you. ominously.",
              "my lair has a rule: no working through lunch.",
              "i am not napping. i am scheming with my eyes closed.",
              "tiny paws, big plans. the biggest plan is you finishing that thing.",
              "look away from the screen for a moment. the plot will wait.",
              "the meadow whispers: water, break, one task. the meadow is wise.",
              "a villain never rushes. pick one thing and do it well.",
              "i once conquered a whole garden by eating one leaf at a time.",
          },
          {
              "oh, another staring contest with the screen. the screen is winning.",
              "i see you have chosen the ancient art of doing nothing. bold.",
              "your to-do list called. it wants to know if you are alive.",
              "wow. such productivity. i am overwhelmed. truly.",
              "i have seen snails with more momentum. and they were napping.",
              "that glass of water is not going to drink itself, genius.",
              "my evil plan is going great. yours appears to be buffering.",
              "i would help, but watching you hesitate is my cardio.",
              "one task. just one. i am not asking you to conquer rome.",
              "you are allowed to stand up, you know. the chair will survive.",
              "interesting strategy, waiting for the task to finish itself.",
              "i have written you a villain speech. it says go drink water.",
              "if procrastination were a crime, you would be my best henchman.",
              "your posture suggests you have become part of the furniture.",
              "i plotted three world takeovers while you looked at that tab.",
              "tick something off. anything. i am begging, in a menacing way.",
              "do you need a dramatic countdown? fine. three. two. do a task.",
              "the plan is simple. even you can follow it. one thing, then a break.",
              "you blinked. that counts as exercise now, apparently.",
              "i am judging you. fondly. but still judging.",
              "a lesser bunny would have given up on you. i am not a lesser bunny.",
              "i see the tabs multiplying. like rabbits. i would know.",
              "is this a break or a lifestyle? asking for the council.",
              "you look thirsty. and a little bit lost. drink, then decide.",
              "the deadline does not care about your feelings. i do. a bit.",
              "my minions are on strike until you finish something small.",
              "a five minute task, and you have been staring for ten. math is hard.",
              "i could rule the world. instead i am supervising you. tragic.",
              "sit up straight. villains have standards.",
              "that task you are avoiding? it can see you. so can i.",
          },
          {
              "drink some damn water before i start a dramatic monologue.",
              "holy hell, that task is still sitting there. finish the thing.",
              "stop scrolling and do one shitty little task. it counts.",
              "your shoulders are up by your ears. drop them, dammit.",
              "the evil plan is simple as hell: water, break, one task.",
              "i did not claw my way to overlord to watch you stall. move your ass.",
              "you are doing fine. now do one more damn thing.",
              "take a bloody break. your brain is smoking.",
              "get up and stretch, for fuck's sake. the screen will still be here.",
              "that task is small as shit. knock it out.",
              "hydrate, you magnificent bastard.",
              "look at you, frozen like a damn screensaver. wake up.",
              "one damn thing at a time. that is the whole secret.",
              "the list is long as hell. pick the shortest one.",
              "quit staring. blink, breathe, do the damn task.",
              "i believe in you, you stubborn little shit.",
              "a villain without water is just a grumpy damn rabbit. drink.",
              "your future self is going to be so damn grateful. start now.",
          },
          {
              "I HAVE SEIZED THE MEADOW. NOW DRINK WATER.",
              "THE CARROTS HAVE SPOKEN. THEY DEMAND ONE SMALL TASK.",
              "i have eaten the moon. it tasted like a deadline. DO THE THING.",
              "HYDRATION IS THE WAY OF THE VOID.",
              "i am a gremlin of pure chaos and i say STRETCH YOUR LEGS.",
              "THE SCREEN HUNGERS. FEED IT A TICKED BOX.",
              "i have declared war on your to-do list. you are my only soldier.",
              "BEHOLD, a bunny with a plan and zero brakes. the plan is water.",
              "SCREAMING INTO THE MEADOW. the meadow screams back: take a break.",
              "my eyes are lasers and they are aimed at your unfinished task.",
              "I AM NOT SMALL. I AM CONCENTRATED EVIL. now blink twice.",
              "the prophecy foretold one task, done by you, TODAY.",
              "i have thirty teeth and all of them want you to drink water.",
              "CHAOS. MAYHEM. a short walk around the room.",
              "i bit a cloud. it was mostly water. BE LIKE THE CLOUD.",
              "the gremlin council votes unanimously: ONE THING. NOW.",
              "i ran in circles for an hour. you can surely do one task.",
              "AAAAA the task is still there AAAAA.",
          }}},
        {"morning",
         {{
              "good morning, minion. the plot begins with breakfast.",
              "the sun is up and so are my schemes. start small.",
              "a morning villain drinks water before coffee. very advanced.",
              "fresh day, fresh plot. what is the first tiny step?",
              "the early bunny gets the carrot. the early you gets one task done.",
              "morning light is excellent for evil planning. and for lists.",
              "stretch like a cat. then conquer like a bunny.",
              "today's plan: one thing before lunch. i believe in us.",
              "the meadow is dewy and full of possibility. and slugs.",
              "rise and scheme. gently.",
          },
          {
              "oh, you are awake. the day was starting to worry.",
              "morning. your coffee is doing more work than you are.",
              "the first task of the day will not ambush itself.",
              "rise and shine, or at least rise.",
              "morning, sunshine. that list is not going to shrink by staring.",
          },
          {
              "morning, damn it. drink water before the coffee.",
              "rise and grind, or at least rise and do one shitty task.",
              "the day is young as hell. start something.",
          },
          {
              "THE SUN HAS RISEN AND SO HAVE I. FEAR ME. also eat breakfast.",
              "MORNING. i have already bitten three clouds. your turn.",
              "good morning from the void. the void says: small task first.",
          }}},
        {"afternoon",
         {{
              "the afternoon slump approaches. defend yourself with water.",
              "halfway through the day. the plot thickens, like soup.",
              "post-lunch villainy is slower. that is fine. one thing.",
              "the sun is lazy now. you may be a little lazy too. briefly.",
              "a short walk now makes the evil plan run smoother later.",
              "afternoon check: water? stretch? one task? excellent.",
              "the meadow dozes in the afternoon. the lair keeps working, slowly.",
              "the afternoon is long. pace yourself, minion.",
          },
          {
              "ah, the afternoon slump. you are a shining example.",
              "you had lunch and now your brain is a potato. relatable.",
              "the afternoon is when heroes fall. and also when they nap.",
              "three o'clock stare detected. go drink something.",
          },
          {
              "the afternoon slump is a bitch. fight it with water.",
              "post-lunch brain fog? hell no. stand up and shake it off.",
          },
          {
              "THE AFTERNOON HAS COME TO DEVOUR YOUR WILL. BITE IT BACK.",
              "i ate lunch AND the plate. onward, to the next task.",
          }}},
        {"evening",
         {{
              "the plot reaches its final act. finish strong.",
              "evening falls over the lair. one last small thing?",
              "the sun is setting on today's scheme. it went well.",
              "soon it will be time to rest. a villain needs sleep too.",
              "the day's last act: tidy one thing, then let it go.",
              "evenings are for wrapping up, not for starting empires.",
              "golden hour. even my evil glows a bit.",
          },
          {
              "evening already? where did the day go? oh right, you.",
              "the day is nearly over and your list is nearly unchanged. cute.",
              "sunset. last chance to pretend today was productive.",
              "evening. time to finish something or make peace with it.",
          },
          {
              "evening, damn it. wrap up one thing and call it a day.",
              "the day is almost done. finish the damn thing or let it go.",
          },
          {
              "THE SUN IS DYING. DRAMATICALLY. finish one task in its honour.",
              "evening arrives like a thundering herd of sleepy goats.",
          }}},
        {"night",
         {{
              "the moon is up. even evil overlords go to bed.",
              "it is late, minion. the plan can continue tomorrow.",
              "night shift villainy is overrated. sleep is underrated.",
              "the stars are out. they are telling you to rest.",
              "one more small thing, then lights out. deal?",
              "i am yawning in an evil manner. you should yawn too.",
              "the lair is dark and cozy. your bed is darker and cozier.",
              "late night plans are best written down and slept on.",
              "the owls are awake. you are not an owl. probably.",
              "the meadow sleeps. the bunny is nearly asleep too.",
              "drink some water and rest your eyes. the screen will wait.",
              "tomorrow's villain will thank tonight's villain for sleeping.",
          },
          {
              "still up? the screen is not going to tuck you in.",
              "it is late. your decisions are about to get questionable.",
              "night owl behaviour detected. you are a bunny's minion, not an owl.",
              "go to bed. the to-do list will still be there, sadly.",
              "working at this hour? bold. unwise. but bold.",
          },
          {
              "it is late as hell. go to sleep.",
              "close the damn laptop. bed. now.",
              "night shift? fuck that. rest up.",
          },
          {
              "THE MOON IS WATCHING AND IT SAYS GO TO BED.",
              "i am a creature of the night and even i need a nap.",
              "MIDNIGHT GREMLIN HOURS. sleep before you turn into one.",
          }}},
        {"bored",
         {{
              "if nothing happens soon i will start a very small rebellion.",
              "the lair is so quiet i can hear the carrots growing.",
              "i have counted every blade of grass. twice.",
              "i am bored. a tiny task would cheer us both up.",
              "hello? the evil plan is waiting for its minion.",
              "i have been practising my villain pose. it is very good now.",
              "nothing is happening. this is either peace or a plot.",
              "i have invented a new game. it is called finish one thing.",
              "my cape has gathered dust. a little adventure, perhaps?",
              "i wrote a poem while waiting. it is about snacks.",
              "it is very calm here. suspiciously calm.",
              "one small click and the meadow comes alive again.",
          },
          {
              "wow, this silence is thrilling. truly gripping stuff.",
              "i have aged three rabbit years waiting for you.",
              "did you leave? or are you just really good at doing nothing?",
              "the task list is gathering dust. so am i.",
              "i am so bored i started reading your to-do list for fun.",
          },
          {
              "this is boring as hell. do something.",
              "nothing happening for ages? damn. poke a task.",
          },
          {
              "BOREDOM HAS REACHED CRITICAL LEVELS. I WILL EAT THE FURNITURE.",
              "i have started talking to a pebble. the pebble is winning.",
          }}},
        {"progress",
         {{
              "tasks defeated today: {n}. my plan is going splendidly.",
              "{n} done already. the meadow trembles at your might.",
              "the scoreboard says {n}. the bunny says well done.",
              "{n} tasks conquered. a glass of water to celebrate?",
              "with {n} tasks done, the empire grows.",
          },
          {
              "{n} tasks done. look at you, being competent.",
              "{n} down. who are you and what have you done with my minion?",
              "only {n}? kidding. that is actually quite good.",
          },
          {
              "{n} tasks done. hell yes.",
              "{n} damn tasks finished. keep going.",
          },
          {
              "{n} TASKS OBLITERATED. THE VOID APPLAUDS.",
              "I COUNTED {n} VICTORIES AND NOW I MUST SCREAM.",
          }}},
        {"monday",
         {{
              "mondays are just a fresh page with a bad attitude.",
              "it is monday. even villains start slow on mondays.",
              "a gentle monday plan: one thing, then tea.",
              "monday again. the evil plan reboots.",
          },
          {
              "ah, monday. everyone's favourite. said no one.",
              "monday: the day the week remembers you exist.",
              "it is monday and you are here. brave. questionable, but brave.",
          },
          {
              "monday, you bastard. we meet again.",
              "mondays are shit, but you are not. do one thing.",
          },
          {
              "MONDAY HAS ARRIVED. I WILL FIGHT IT WITH MY TEETH.",
              "monday is a goblin. i am a bigger goblin.",
          }}},
        {"midweek",
         {{
              "the middle of the week. the plot is well under way.",
              "midweek already. you are doing better than you think.",
              "halfway up the hill. the view is nice from here.",
          },
          {
              "midweek. too late to start over, too early to give up.",
              "the week is half gone. your list is not. interesting.",
          },
          {
              "midweek and still standing. damn good.",
          },
          {
              "THE WEEK HAS A MIDDLE AND WE ARE IN IT. AAAAA.",
          }}},
        {"friday",
         {{
              "it is friday. the villain is in a very good mood.",
              "friday: finish one small thing and the weekend is yours.",
              "the week's final chapter. make it a tidy one.",
          },
          {
              "friday. pretending to work while planning the weekend, i see.",
              "it is friday. your focus left on wednesday.",
          },
          {
              "friday, hell yes. wrap it up.",
          },
          {
              "FRIDAY. I AM DANCING ON THE TABLE. FINISH ONE THING AND JOIN ME.",
          }}},
        {"weekend",
         {{
              "it is the weekend. even evil plans take days off.",
              "weekend rule of the lair: rest counts as progress.",
              "a slow weekend is part of the plan. enjoy it.",
          },
          {
              "working on the weekend? the council is concerned.",
              "it is the weekend. go outside, or at least look at a picture of outside.",
          },
          {
              "it is the damn weekend. take it easy.",
          },
          {
              "WEEKEND. THE MEADOW IS A PARTY AND THE PARTY IS A NAP.",
          }}},
        {"smug",
         {{
              "look at us. {n} tasks. the empire is thriving.",
              "{n} tasks, all thanks to my excellent supervision.",
              "i take full credit for those {n} tasks. you may have some too.",
              "{n} done. clearly my evil plan is working.",
          },
          {
              "{n} tasks? obviously my genius at work.",
              "{n} finished. you are welcome, by the way.",
          },
          {
              "{n} tasks done and i am damn proud of myself. and you.",
          },
          {
              "{n} TASKS. I AM THE GREATEST BUNNY WHO HAS EVER LIVED.",
          }}},
        {"sulky",
         {{
              "i am not sulking. i am resting my evil face.",
              "you went quiet. i am fine. totally fine.",
              "the lair missed you. the lair is me.",
              "i waited and waited. it was very dramatic of me.",
          },
          {
              "oh, so now you remember me. how touching.",
              "i have been ignored. i will write this in my villain diary.",
          },
          {
              "you ghosted me, damn it. i am sulking now.",
          },
          {
              "I HAVE BEEN ABANDONED. I WILL HOWL AT THE MOON ABOUT IT.",
          }}},
        {"long",
         {{
              "you have been at this {m} minutes. water. now. it is part of the plan.",
              "{m} minutes in. stand up, stretch, then carry on.",
              "{m} minutes of focus. your eyes deserve a look out of the window.",
              "after {m} minutes even villains take a sip of water.",
          },
          {
              "{m} minutes without a break? your spine filed a complaint.",
              "{m} minutes. impressive. also, please stand up.",
          },
          {
              "{m} damn minutes. get up and stretch.",
          },
          {
              "{m} MINUTES. YOUR CHAIR HAS BECOME PART OF YOU. BREAK FREE.",
          }}},
        {"rain",
         {{
              "the rain taps on the window like tiny drummers.",
              "a rainy day is perfect for one cozy task.",
              "thunder rumbles. i pretend i made it happen.",
              "the rain is washing the meadow. you could wash a cup.",
              "storm outside, calm inside. excellent plotting weather.",
              "rain means the plan stays indoors. fine by me.",
          },
          {
              "oh good, rain. the perfect excuse you did not need.",
          },
          {},
          {
              "I COMMAND THE THUNDER. IT SAYS DRINK WATER.",
          }}},
        {"fire",
         {{
              "the fire crackles. warm paws, warm plans.",
              "a fireplace and a small task. a perfect evening.",
              "the flames dance. i dance too, secretly.",
              "cozy fires are where the best schemes are born.",
              "warm yourself a moment, then tick one thing off.",
          },
          {
              "nice fire. try not to stare into it all day.",
          },
          {},
          {
              "THE FIRE AND I ARE ONE. WE BOTH CRACKLE.",
          }}},
        {"snow",
         {{
              "snow falls softly on the lair. very peaceful evil.",
              "a snowy day calls for warm tea and one small task.",
              "each snowflake is unique. so is each finished task.",
              "i made a snow bunny. it looks very menacing.",
          },
          {
              "snow again. do not even think about a snow day.",
          },
          {},
          {
              "I AM THE BLIZZARD. I AM ALSO QUITE COLD.",
          }}},
        {"water",
         {{
              "a pond is just a very wet lair. i approve.",
              "the koi swim in circles. they are also plotting.",
              "the pond is calm. let your mind be calm too.",
              "the fish remind me: drink some water.",
              "ripples on the pond. small tasks make ripples too.",
          },
          {
              "the fish are more productive than you. they swim.",
          },
          {},
          {
              "I WILL BEFRIEND THE KOI AND WE WILL RULE THE POND.",
          }}},
        {"sweet",
         {{
              "everything here looks like candy. very evil candy.",
              "a sweet scene for a sweet plan: one task, then a treat.",
              "pastel skies are excellent for soft villainy.",
              "i would eat the clouds if they were not so pretty.",
              "sugar-coated conquest. the best kind.",
          },
          {
              "so much pink. i feel my evil melting. rude.",
          },
          {},
          {
              "I ATE THE CANDY SKY AND NOW I AM VIBRATING.",
          }}},
        {"space",
         {{
              "the stars are lovely tonight. perfect for cosmic plans.",
              "somewhere out there, another bunny is also plotting.",
              "space is big. your next task is small. start there.",
              "i have charted a course to one finished task.",
          },
          {
              "in space no one can hear you procrastinate. i can, though.",
          },
          {},
          {
              "I AM AN ASTRONAUT OF CHAOS. COUNTDOWN TO ONE TASK.",
          }}},
        {"blossom",
         {{
              "petals drift by. the meadow is showing off.",
              "blossoms fall softly. a good moment to breathe.",
              "spring in the lair. evil plans bloom too.",
              "the flowers are open. so is your next task.",
          },
          {
              "pretty petals. still no excuse to skip the task.",
          },
          {},
          {
              "THE PETALS ARE ATTACKING. I LOVE IT.",
          }}},
        {"cafe",
         {{
              "lo-fi beats and a warm cup. ideal plotting weather.",
              "the cafe hums along. so can your work.",
              "a sip of tea, a small task, a happy bunny.",
              "this cafe serves one thing today: focus, with foam.",
          },
          {
              "you have been nursing that drink for an hour. cute.",
          },
          {},
          {
              "I HAVE HAD SEVEN ESPRESSOS AND I CAN SEE SOUNDS.",
          }}},
        {"forest",
         {{
              "the forest mist hides many secrets. mostly mushrooms.",
              "the trees are patient. be patient with yourself too.",
              "a misty morning in the woods. good for quiet work.",
              "the fireflies are out. they approve of your progress.",
          },
          {
              "spooky forest. scarier than your inbox? barely.",
          },
          {},
          {
              "THE FOREST WHISPERS MY NAME. I WHISPER BACK LOUDER.",
          }}},
        {"meadow",
         {{
              "ah, the meadow. my kingdom. your office.",
              "the grass sways in the breeze. all according to plan.",
              "home sweet lair. one small task to make it sweeter.",
              "the meadow is peaceful today. i will allow it.",
              "a bunny's meadow is where all great schemes begin.",
          },
          {
              "welcome to my meadow. please wipe your paws.",
          },
          {},
          {
              "THIS IS MY MEADOW AND I WILL DEFEND IT WITH MY WHOLE TINY BODY.",
          }}},
        {"done",
         {{
              "curses. you finished it. my plan is working perfectly.",
              "another task falls. the meadow cheers.",
              "well done, minion. a carrot for you. an imaginary one.",
              "the evil plan advances. thanks to you.",
              "a task defeated. i shall record it in the book of victories.",
              "excellent work. now sip some water to celebrate.",
              "that one is done. small steps, great empire.",
              "hooray. i mean, mwahaha. i mean, hooray.",
              "the list grows shorter and i grow prouder.",
              "splendid. even villains clap sometimes.",
              "a job well done. you have earned a stretch.",
              "one more off the list. the council is pleased.",
              "look at that tick. beautiful. sinister. perfect.",
              "you did it. i never doubted you. much.",
              "victory is sweet. like a strawberry.",
              "the task has been vanquished. rest your paws a moment.",
              "finished. the meadow will sing of this.",
              "that was the plan all along. well done.",
          },
          {
              "oh, look who actually finished something.",
              "done? did you really? let me check. wow, you did.",
              "finally. i was starting to write your obituary.",
              "a finished task. i am almost impressed.",
              "well, well. someone is on a roll. a small roll. a bread roll.",
              "you finished it. try not to let it go to your head.",
              "look at you, getting things done like a real villain.",
              "one down. only the rest of your life to go.",
              "i saw that. i will be telling everyone.",
              "not bad, for a minion.",
          },
          {
              "hell yes, you did the damn thing.",
              "finished? damn right you did.",
              "that task got its ass kicked.",
              "holy shit, look at you go.",
              "boom. done. fuck yes.",
              "that was a bastard of a task and you beat it.",
              "damn, you are good at this.",
          },
          {
              "TASK DESTROYED. I AM SCREAMING WITH JOY.",
              "THE TASK IS DEAD. LONG LIVE THE MINION.",
              "I AM DOING A VICTORY LAP AROUND THE ENTIRE MEADOW.",
              "VICTORY. I WILL NOW EAT A WHOLE CABBAGE IN CELEBRATION.",
              "the task has been YEETED INTO THE VOID.",
          }}},
        {"first",
         {{
              "one down. the evil plan is officially in motion.",
              "the first task of the day. the hardest one is behind you.",
              "and so it begins. a fine first step.",
          },
          {
              "the first one. only took you all morning.",
              "look, a first task. the day has hope after all.",
          },
          {
              "first one done. damn good start.",
          },
          {
              "THE FIRST DOMINO HAS FALLEN. CHAOS BEGINS.",
          }}},
        {"streak",
         {{
              "{n} tasks down. the plan is accelerating.",
              "that makes {n}. you are on a roll, minion.",
              "{n} in a row. the meadow is in awe.",
              "{n} done. i might need a bigger book of victories.",
              "task number {n}. unstoppable and well hydrated, i hope.",
              "{n} finished. take a little breath between conquests.",
          },
          {
              "{n} tasks? who are you and where is my lazy minion?",
              "{n} now. showing off, are we?",
              "{n} done. fine, i am impressed. do not tell anyone.",
              "that is {n}. careful, you might enjoy this.",
          },
          {
              "{n} tasks, holy shit. keep going.",
              "{n} damn tasks. you are on fire.",
          },
          {
              "{n} TASKS. THE NUMBERS ARE GETTING BIGGER. I AM FRIGHTENED AND PROUD.",
              "{n}!!! I AM RUNNING IN CIRCLES!!!",
          }}},
        {"tap",
         {{
              "unhand me, mortal. gently.",
              "a poke? how bold. how brave.",
              "hello there. you found the overlord.",
              "careful, my fur is very evil today.",
              "boop received. plotting resumed.",
              "you called? i was scheming.",
              "yes, minion? do you require guidance?",
              "that tickles. villainously.",
              "i am not a button. but hello.",
              "a friendly poke. i shall allow it.",
              "ah, a visitor. would you like to hear my plan?",
              "hi. drink water. that is my whole message.",
          },
          {
              "excuse me. do i poke you while you work?",
              "was that necessary? no. was it cute? also no.",
              "poke me again and i will make you drink two glasses of water.",
              "i am an overlord, not a stress ball.",
              "oh, hi. shouldn't you be working?",
              "personal space, mortal. look it up.",
              "that is one poke. i am keeping count.",
          },
          {
              "what the hell was that for?",
              "hey, watch the damn fur.",
              "poke me again, i dare you. actually, damn it, do not.",
              "yes, hi, hello. get back to work, dammit.",
              "ow. okay, not ow. but damn.",
          },
          {
              "YOU HAVE AWAKENED THE BEAST.",
              "I AM PROTECTED BY FLUFF AND FURY.",
              "a poke! A POKE! the meadow will hear of this!",
              "I WILL BITE YOUR SHOELACE.",
          }}},
        {"tapNight",
         {{
              "shhh. the moon is listening.",
              "mmm... five more minutes of evil dreams.",
              "it is late, minion. let the bunny sleep.",
              "zzz... the plan... continues... zzz.",
          },
          {
              "who pokes a sleeping overlord? monsters, that is who.",
              "it is the middle of the night. go to bed.",
          },
          {
              "it is the middle of the damn night. sleep.",
          },
          {
              "I WAS DREAMING OF CARROTS AND YOU RUINED IT.",
          }}},
        {"spam",
         {{
              "this is a lot of pokes for one overlord.",
              "okay, okay, i am awake. i am very awake now.",
              "so many boops. is this an attack?",
              "i feel like a very fluffy drum.",
              "enough pokes. go drink some water instead.",
              "the council records this as a poking incident.",
          },
          {
              "stop. poking. me. i have a reputation.",
              "do you poke all your overlords like this?",
              "seriously? do you not have tasks to do?",
          },
          {
              "okay, what the hell. stop poking me.",
              "enough, dammit. i am not a button.",
          },
          {
              "AAAAA STOP STOP STOP I AM A BUNNY NOT A DRUM.",
              "THE POKES HAVE ANGERED THE GREMLIN. RUN.",
          }}},
        {"welcome",
         {{
              "ah. the mortal returns. i was not worried. i was plotting.",
              "you are back. the lair lights up again.",
              "welcome back, minion. the plan missed you.",
              "there you are. shall we pick one small thing?",
              "welcome back. water first, then world domination.",
              "the meadow is glad you are back. so am i, a little.",
          },
          {
              "oh, look who decided to show up.",
              "back already? i had barely started enjoying the quiet.",
              "welcome back. your tasks did not do themselves, sadly.",
          },
          {
              "about damn time you came back.",
              "where the hell have you been? never mind. welcome back.",
          },
          {
              "YOU HAVE RETURNED. THE PROPHECY IS FULFILLED.",
              "I THOUGHT YOU WERE EATEN BY A GOOSE.",
          }}},
        {"greetMorning",
         {{
              "good morning. the evil plan begins. small start?",
              "morning, minion. water, breakfast, then scheming.",
              "rise and shine. the meadow awaits your orders.",
          },
          {
              "morning. try to look alive, the tasks can smell fear.",
          },
          {
              "good morning, damn it. let us do this.",
          },
          {
              "GOOD MORNING. I HAVE BEEN AWAKE SINCE FOUR. I AM VIBRATING.",
          }}},
        {"greetAfternoon",
         {{
              "good afternoon. the plot continues after lunch.",
              "afternoon, minion. how goes the scheming?",
              "hello, and good afternoon. a sip of water?",
          },
          {
              "good afternoon. half the day gone, no pressure.",
          },
          {
              "good afternoon. let us get some shit done.",
          },
          {
              "GOOD AFTERNOON. THE SUN IS HIGH AND SO IS MY ENERGY.",
          }}},
        {"greetEvening",
         {{
              "good evening. the day's last act begins.",
              "evening, minion. time to wind down the plot.",
              "good evening. one last small thing, then rest.",
          },
          {
              "good evening. still here? how dedicated.",
          },
          {
              "good evening. finish one damn thing and rest.",
          },
          {
              "GOOD EVENING. THE SHADOWS GROW LONG AND SO DOES MY CAPE.",
          }}},
        {"greetNight",
         {{
              "good night, almost. the moon keeps watch.",
              "it is late. the overlord greets you sleepily.",
              "hello, night owl. do not stay up too long.",
          },
          {
              "oh, it is you. at this hour? suspicious.",
          },
          {
              "hey. it is late as hell. do not stay up.",
          },
          {
              "GREETINGS, CREATURE OF THE NIGHT. I AM ALSO ONE.",
          }}},
    };
    // As the table stands, each pool has at least one line in its first, second and fourth tier,
    // and only the third is sometimes empty. That is what gives each of the four edges something
    // to say in each pool, because gentle, spicy and unfiltered include the first tier, and
    // unhinged includes the second and fourth. A new pool should keep to this, or forEdge can
    // return an empty list for a perfectly valid edge.
    return pools;
}

// The raw pieces that take more than one line, with one inner vector per piece and one literal per
// line. The order inside a piece is its meaning, set-up first and pay-off last, so the lines must
// not be sorted or mixed with those of another piece. Lengths differ: jokes have two lines,
// stories three or four, so code that walks a piece has to go by its size. There is no tier to
// mark a line as sharp, and the present texts contain neither swearing nor shouting.
const std::vector<std::vector<const char*>>& sequenceTexts()
{
    // Each inner pair of braces makes one vector, and list initialisation takes the literals as
    // elements, so a joke written as two literals becomes two lines. The commas decide where a
    // line ends: without the one after "i have stolen the moon." that story would still compile,
    // but as two lines instead of three, with the first two run together.
    static const std::vector<std::vector<const char*>> sequences = {
        // Stories: a scheme that ends in a kindness.
        {"i am building a doomsday device.", "it has one button and a very loud timer.",
         "it counts twenty-five minutes, then makes you take a short break. fear it."},
        {"i have trained an army of snails.", "they will march on your desk at dawn.",
         "each one carries a tiny glass of water. for you."},
        {"i have stolen the moon.", "i hid it behind the meadow's biggest hill.",
         "i will give it back if you go to bed on time tonight."},
        {"i am digging a secret tunnel under your desk.", "it leads straight to the kitchen.",
         "so you can get a snack without losing your place."},
        {"i have written a terrible curse.", "whoever reads it must stand up at once.",
         "and stretch their arms toward the sky. it is a very strong curse."},
        {"my spies have been following you all day.", "they report that you have been working hard.",
         "the council has voted you a well-earned cup of tea."},
        {"i plan to flood the whole meadow.", "i have filled one glass so far.",
         "actually, you could drink that. the flood can wait."},
        {"i am forging a legendary sword.", "it is very small and made of cardboard.",
         "it can cut any task in half. try it on the biggest one."},
        {"i have captured a cloud.", "i keep it in a jar by the window.",
         "when you feel stressed, look at it and breathe slowly."},
        {"i am assembling a band of villains.", "so far it is me and a sleepy beetle.",
         "we are recruiting. the only test is finishing one small task."},
        {"i have built a trap for your to-do list.", "it is a box with a sign that says easy tasks here.",
         "the list walked right in. pick the easiest one."},
        {"long ago, a bunny tried to rule the world.", "it worked day and night without resting.",
         "it fell asleep on its throne. do not be that bunny. take breaks."},
        {"i am brewing a potion of great power.", "the main ingredient is plain water.",
         "drink it and you gain plus ten to everything."},
        {"i have hired a dragon.", "it is a very small dragon with a very small fire.",
         "it will keep your tea warm while you finish that task."},
        {"i am going to take over the internet.", "step one: close all the tabs you are not using.",
         "step two: there is no step two. feel lighter?"},
        {"i have a map to a hidden treasure.", "x marks the spot. the spot is the window.",
         "the treasure is looking outside for one whole minute."},
        {"i have kidnapped your deadline.", "i am holding it for ransom.",
         "the ransom is one small task, done today. it is a fair deal."},
        // The four-line stories.
        {"i am planning a great heist.", "the target: the biscuit tin in the kitchen.",
         "the getaway: a slow walk there and back.", "the real loot: a break you needed anyway."},
        {"i have summoned an ancient spirit.", "it rose from the meadow, wise and terrible.",
         "it spoke one word in a deep voice.", "the word was hydrate."},
        {"i am writing my memoirs.", "chapter one: the bunny who conquered the meadow.",
         "chapter two: the minion who finished everything.",
         "chapter three is not written yet. it starts with your next task."},
        // Jokes: a set-up and its answer.
        {"knock knock.", "it is your deadline. it has been knocking for a while."},
        {"why did the task cross the road?", "to get away from you. go and catch it."},
        {"what do you call a monday with no tasks?", "a myth. like me being nice."},
        {"how many villains does it take to finish a task?", "one. and it is you. i only supervise."},
        {"why are deadlines like rabbits?", "they multiply when you are not looking."},
        {"what is a to-do list's favourite music?", "anything with a strong check-in beat."},
        {"why did the calendar go to therapy?", "its days were numbered."},
        {"what did the task say to the minion?", "finish me, i dare you."},
        {"why do bunnies make good managers?", "we are excellent at hopping between tasks."},
        {"what is the scariest word in the office?", "monday. or maybe meeting."},
        {"why did the deadline break up with the calendar?", "it needed more time."},
        {"what does an overlord drink at work?", "evil tea. it is just tea, but menacing."},
        {"why was the list so tired?", "it had been carrying your tasks all week."},
        {"what do you call a task done early?", "a legend. nobody has ever seen one."},
        {"why did the reminder bring a ladder?", "to reach the top of your priorities."},
        {"what do mondays and carrots have in common?", "nothing. carrots are nice."},
        {"how does a bunny plan the week?", "one hop at a time."},
        {"why did the meeting last so long?", "nobody wanted to be the one to say goodbye."},
        {"what is a villain's favourite time of day?", "the break. even evil needs a snack."},
        {"why did the task hide under the bed?", "it heard you were finally getting organised."},
        {"what did the coffee say to the deadline?", "i will get you through this. probably."},
        {"why do tasks love fridays?", "that is when they finally get done."},
        {"knock knock. who is there?", "water. water who? water you waiting for, go drink some."},
        {"why did the spreadsheet feel lonely?", "nobody ever opened up to it."},
        {"what is the best way to eat a big task?", "one small bite at a time. like a bunny."},
    };
    // The vector is static, so the reference stays valid after the call. bunnySequences reads it
    // once and keeps its own converted copy, with the pieces in the same order as they are written
    // here.
    return sequences;
}

// Turns one tier or one sequence into a QStringList, keeping the order and any repeated lines.
// Both builders go through it, so pools and sequences are decoded in the same way. An empty
// vector, such as the third tier of "rain", simply gives an empty list. The result does not point
// back into the table, because each QString holds its own decoded characters.
QStringList toList(const std::vector<const char*>& texts)
{
    QStringList out;
    // The final length is known, so the space can be set aside once instead of growing with the
    // appends: the first tier of "rain" asks for 6 places and fills all 6. The conversion is
    // written out because size() is unsigned while Qt counts its elements in the signed qsizetype.
    out.reserve(qsizetype(texts.size()));
    // fromUtf8 reads each literal up to its closing zero byte and stores the text as UTF-16.
    // Decoding as UTF-8 rather than Latin-1 means that a new line with an accented letter comes
    // out right, as long as the compiler also stores the literals as UTF-8. Marks such as {n} are
    // ordinary characters at this point and go through untouched.
    for (const char* text : texts)
        out.push_back(QString::fromUtf8(text));
    return out;
}

} // namespace

// Collects the lines for one edge by joining whole tiers of this pool, without changing the pool.
// The caller gets a list by value and may shuffle or trim it freely. Up to unfiltered each edge
// adds one tier to the edge before it, but unhinged breaks the pattern by leaving gentle out.
// Positions therefore do not carry over between edges: in "monday", index 0 is the first gentle
// line at the three lower edges and the first spicy line at unhinged, so a remembered index has to
// be dropped when the edge changes.
QStringList BunnyPool::forEdge(CompanionEdge edge) const
{
    using E = CompanionEdge;
    // Each case returns, so none runs into the next. There is no default label, which lets a
    // compiler that checks switches over enums point out an enumerator added later without a case.
    // Until such a case is written, the new value would end at the empty list below.
    switch (edge) {
    // A single tier with nothing joined to it, so "midweek" gives 3 lines here. This edge has
    // nothing to fall back on: a pool whose first tier were empty would have no lines at gentle,
    // however full its other tiers were.
    case E::gentle: return tier(E::gentle);
    // The sharper lines are added to the kind ones and do not replace them. The + operator puts
    // its left side first, so in "midweek" the 3 gentle lines take indexes 0 to 2 and the 2 spicy
    // ones indexes 3 and 4, which makes 5 in all.
    case E::spicy: return tier(E::gentle) + tier(E::spicy);
    // "midweek" reaches 3 + 2 + 1 = 6 lines here. The pools from "rain" to "meadow" have an empty
    // third tier, so for them this edge gives the same list as spicy: "rain" has 6 + 1 + 0 = 7
    // lines at either edge. Joining an empty tier adds nothing, so these pools need no special
    // case.
    case E::unfiltered: return tier(E::gentle) + tier(E::spicy) + tier(E::unfiltered);
    // Without the gentle tier this is a different selection and often not the largest: "monday"
    // has 3 + 2 + 2 = 7 lines here against 4 + 3 + 2 = 9 at unfiltered. The pools from "rain" to
    // "meadow" shrink to 1 + 0 + 1 = 2 lines, so repeated picks from one of them soon come round
    // again. More gentle lines do not help at this edge; only the other three tiers widen the
    // choice.
    case E::unhinged: return tier(E::spicy) + tier(E::unfiltered) + tier(E::unhinged);
    }
    // Reached only when the argument holds a number that is none of the four cases, for example
    // after a cast from an integer. The caller then gets an empty list and no error, so code that
    // picks a line by index has to test for emptiness first.
    return {};
}

// Gives the pools in Qt form, in the order of the raw table. The first call decodes every literal
// of that table and so costs more than the later ones, which only return the finished list.
// Returning a reference is more than a saving: bunnyPool hands out addresses of elements of this
// list, and they would dangle if each call made a new list and returned it by value.
const QList<BunnyPool>& bunnyPools()
{
    // The lambda is called on the spot and its result initialises the static, so a loop can fill
    // the list while the finished one stays const. Threads that arrive during the first call wait
    // until it is done. If building throws, the static counts as not initialised and the next call
    // starts again. The raw table is built on the way, through the call to poolTexts.
    static const QList<BunnyPool> pools = [] {
        // This list is still private to the lambda, so it does not matter that its elements may
        // move in memory while it grows. Addresses are taken only from the finished list, to which
        // nothing is appended any more.
        QList<BunnyPool> out;
        // Rows are read by reference, because a copy would duplicate four vectors for each pool.
        // The braces fill BunnyPool by position: first the key, then the four lists in index order
        // 0 to 3, and forEdge relies on that order through tier(). The indexes are written out, so
        // a fifth entry in PoolText::tiers would compile and yet be left out until it is added
        // here and given a place in forEdge.
        for (const PoolText& text : poolTexts())
            out.push_back({QString::fromUtf8(text.key),
                           {toList(text.tiers[0]), toList(text.tiers[1]), toList(text.tiers[2]), toList(text.tiers[3])}});
        // The finished list leaves the lambda without its strings being decoded or copied again.
        // The raw table stays in memory beside it, but no pool points into that table, since the
        // keys and lines are now QStrings of their own.
        return out;
    }();
    // From here on the list is const and its elements keep their addresses, so a pointer from
    // bunnyPool can be held for the rest of the run. The list is destroyed with the other static
    // objects at program exit, so destructors that run that late should not use such a pointer.
    return pools;
}

// Finds a pool by its exact key and returns its address, so nothing is copied and the caller must
// not delete it. An unknown key gives a null pointer, which has to be tested before forEdge is
// called on it. For example "greetNight" gives a pool, while "GreetNight" gives null, because
// QString compares with case. The first lookup also builds the pools if nothing has asked for them
// yet.
const BunnyPool* bunnyPool(const QString& key)
{
    // Compares row by row from the top, so "idle" is found at once and "greetNight", the last row,
    // only after all the others. The loop variable has to stay a reference: with a copy, the
    // address returned below would belong to a local object that is gone as soon as the function
    // returns.
    for (const BunnyPool& pool : bunnyPools())
        if (pool.key == key)
            return &pool;
    // Reached when no row matched, which includes an empty key, since each row in the table has a
    // name. Null means that the pool does not exist, which is not the same as a pool that exists
    // and has an empty tier.
    return nullptr;
}

// Gives the multi-line pieces, each as a list whose entries follow one another as written. Pieces
// have no key and no edge, so the index is the only way to name one. Inserting a piece in the
// middle of the raw table moves the later ones up by one, and an index remembered from before
// would then mean a different piece; adding at the end avoids that.
const QList<QStringList>& bunnySequences()
{
    // Built once by a lambda that is called on the spot, in the same way as the pools. It depends
    // on sequenceTexts alone, so this function and bunnyPools can be called in either order, and
    // using one does not build the other.
    static const QList<QStringList> sequences = [] {
        QList<QStringList> out;
        // Each vector becomes a list of the same length: "knock knock." and its answer give 2
        // entries, the biscuit tin heist gives 4. The lists stay nested because a flat list would
        // lose the point where one piece ends and the next begins, and an answer could then turn
        // up without its question.
        for (const auto& texts : sequenceTexts())
            out.push_back(toList(texts));
        return out;
    }();
    // Callers share this one const list, so anyone who wants to reorder the pieces has to do it on
    // a copy. Such a copy is cheap at first, because QList shares its data until one side changes
    // it. Only the outer order may be shuffled; the lines inside a piece have to keep theirs.
    return sequences;
}

} // namespace tavrin::models
