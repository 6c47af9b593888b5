uniform sampler2D texA;
uniform float ca_strength;
uniform float ca_red;
uniform float ca_green;
uniform float ca_blue;

void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec4 centre = texture2D(texA, st);
    vec2 d = st - 0.5;
    vec2 offset = sign(d) * d * d * ca_strength * 0.015;
    vec3 sum = vec3(0.0);
    for (int k = 0; k < 10; ++k) {
        float f = float(k) / 10.0;
        sum.r += texture2D(texA, st + offset * ca_red * f).r;
        sum.g += texture2D(texA, st + offset * ca_green * f).g;
        sum.b += texture2D(texA, st + offset * ca_blue * f).b;
    }
    gl_FragColor = toTarget(vec4(sum / 10.0, centre.a));
}
